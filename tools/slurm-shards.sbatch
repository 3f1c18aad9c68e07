#!/usr/bin/env bash
# One shard of a rendova-batch experiment of N shards as a task of a Slurm job array:
# task I runs shard I/N and writes DIR/shard-I.json (with --csv also DIR/shard-I.csv).
# N is given here, not taken from the array, so that a lost task can be run again alone
# into the same DIR (sbatch --array=3 ...).  Relative paths (DIR, --scenario) are taken
# from the directory sbatch was called in.  Submit the array, then the merge, which runs
# after the array whatever its tasks' fate and names the shards that are missing
# (tools/slurm-merge.sbatch):
#
#   export RENDOVA_BATCH=$PWD/build/bin/rendova-batch
#   jobs=$(sbatch --parsable --array=1-8 tools/slurm-shards.sbatch 8 runs/pits --replications 800 --sweep pits.count=4,5)
#   sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 8 runs/pits
#
# Usage: sbatch --array=1-N tools/slurm-shards.sbatch [--csv] N DIR [RENDOVA-BATCH OPTIONS...]
# The rendova-batch options must not include --shard, --json or --csv.  Before anything
# else, a task marks its start in DIR/shard-I.started, which names its experiment (N and
# the arguments), so that the merge can tell a task that never started (cancelled, or held
# before it ran) from one that failed, and this run's shards from an earlier run's.  Then
# it removes what an earlier run left in DIR and this one must not show: the merged
# outputs and summary, its own shard files, and the files of shards beyond N.
# A task runs its replications on the CPUs Slurm gives it (--jobs $SLURM_CPUS_PER_TASK,
# unless the options give --jobs): submit with --cpus-per-task=C for C threads per shard.
# RENDOVA_BATCH: the rendova-batch to run, at the same path on every node (default: the
# one on the PATH).
#SBATCH --job-name=rendova-shard
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
fail() {
    echo "slurm-shards: $*" >&2
    exit 2
}
: "${SLURM_ARRAY_TASK_ID:?submit as a job array: sbatch --array=1-N}"
csv=0
if [ "${1:-}" = --csv ]; then
    csv=1
    shift
fi
[ $# -ge 2 ] || fail "usage: sbatch --array=1-N tools/slurm-shards.sbatch [--csv] N DIR [OPTIONS...]"
shards=$1 dir=$2
shift 2
task=$SLURM_ARRAY_TASK_ID
# The mark first: whatever fails after it, the merge knows this task ran.  Its first line
# is the experiment, the same for every task of it.
if [[ $task =~ ^[1-9][0-9]*$ ]]; then
    mkdir -p "$dir"
    experiment=$(printf '%q ' "$shards" "$csv" "$@")
    printf 'experiment: %s\njob %s, task %s, on %s, at %s\n' "$experiment" \
        "${SLURM_ARRAY_JOB_ID:-?}" "$task" "$(hostname)" "$(date -u +%FT%TZ)" \
        >"$dir/shard-$task.started"
fi
[[ $shards =~ ^[1-9][0-9]*$ ]] || fail "N must be a positive integer, got '$shards'"
[[ $task =~ ^[1-9][0-9]*$ ]] && [ "$task" -le "$shards" ] ||
    fail "task $task of the array is not a shard of 1 to $shards"
for option in "$@"; do
    case $option in
    --shard* | --json* | --csv*) fail "$option is set by this script" ;;
    esac
done

batch=${RENDOVA_BATCH:-rendova-batch}
command -v "$batch" >/dev/null ||
    fail "no rendova-batch at '$batch': export RENDOVA_BATCH=/path/to/rendova-batch (the same on every node), then submit again"

rm -f "$dir/merged.json" "$dir/merged.csv" "$dir/summary.txt" "$dir/shard-$task.json" \
    "$dir/shard-$task.csv"
for file in "$dir"/shard-[0-9]*.json "$dir"/shard-[0-9]*.csv "$dir"/shard-[0-9]*.started; do
    i=${file##*/shard-}
    i=${i%.*}
    [[ $i =~ ^[0-9]+$ ]] && [ "$i" -gt "$shards" ] && rm -f "$file" || true
done
jobs=(--jobs "${SLURM_CPUS_PER_TASK:-1}")
for option in "$@"; do
    case $option in --jobs*) jobs=() ;; esac
done
outputs=(--json "$dir/shard-$task.json")
[ $csv = 0 ] || outputs+=(--csv "$dir/shard-$task.csv")
exec "$batch" "${jobs[@]}" "$@" --shard "$task/$shards" "${outputs[@]}"
