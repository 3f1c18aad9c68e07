#!/usr/bin/env bash
# The merge of a rendova-batch experiment of N shards run by tools/slurm-shards.sbatch,
# submitted to start once every task of the array has ended, whether it ran well, failed
# or was cancelled:
#
#   sbatch --dependency=afterany:$jobs tools/slurm-merge.sbatch 8 runs/pits
#
# Writes DIR/merged.json (and DIR/merged.csv when the shards wrote tables) and the summary
# to DIR/summary.txt from DIR/shard-1.json to DIR/shard-N.json; it first removes the
# merged outputs and summary of an earlier merge, so that a failed merge leaves none.
# This run's tasks are those whose start mark (DIR/shard-I.started) names the experiment
# of the latest mark: a task without one never started (cancelled, or held and never
# released), and what its shard file holds, if any, belongs to an earlier run.  Tasks that
# never started and shards that are missing (their tasks failed or were cancelled while
# running) are named in the job's error output, with the sbatch --array list that runs
# them again, and exit status 1, also when DIR does not exist; a refused merge (a damaged
# shard, one of another experiment, some shards with tables and some without) exits with
# 2, and so does a merge that finds no rendova-batch to run.
# Usage: sbatch [--dependency=afterany:ARRAY-JOB] tools/slurm-merge.sbatch N DIR
# RENDOVA_BATCH: the rendova-batch to run, exported when the merge is submitted (default:
# the one on the PATH).
#SBATCH --job-name=rendova-merge
#SBATCH --ntasks=1
set -euo pipefail
fail() {
    echo "slurm-merge: $*" >&2
    exit 2
}
[ $# = 2 ] || fail "usage: sbatch tools/slurm-merge.sbatch N DIR"
shards=$1 dir=$2
[[ $shards =~ ^[1-9][0-9]*$ ]] || fail "N must be a positive integer, got '$shards'"
batch=${RENDOVA_BATCH:-rendova-batch}
command -v "$batch" >/dev/null ||
    fail "no rendova-batch at '$batch': export RENDOVA_BATCH=/path/to/rendova-batch, then submit this merge again"
batch=$(command -v "$batch")

# "shard 3/4" or "shards 1,3 of 4", then the verb.
shards_of() {
    local list=$1 count=$2 one=$3 many=$4
    if [ "$count" = 1 ]; then echo "shard $list/$shards $one"; else echo "shards $list of $shards $many"; fi
}
again="again with sbatch --array=%s tools/slurm-shards.sbatch and the same arguments, then this merge"

experiment=""
if [ -d "$dir" ]; then
    cd "$dir"
    rm -f merged.json merged.csv summary.txt
    # The latest start mark among this experiment's shards names the experiment.
    latest=$(ls -t $(seq -f 'shard-%g.started' "$shards") 2>/dev/null | head -n 1 || true)
    [ -z "$latest" ] || experiment=$(head -n 1 "$latest")
fi

files=() unstarted=() missing=() tables=() untabled=()
for i in $(seq "$shards"); do
    files+=("shard-$i.json")
    if [ -z "$experiment" ] || [ "$(head -n 1 "shard-$i.started" 2>/dev/null)" != "$experiment" ]; then
        unstarted+=("$i")
    elif [ ! -f "shard-$i.json" ]; then
        missing+=("$i")
    fi
    if [ -f "shard-$i.csv" ]; then tables+=("$i"); else untabled+=("$i"); fi
done
if [ ${#unstarted[@]} -gt 0 ] || [ ${#missing[@]} -gt 0 ]; then
    if [ ${#unstarted[@]} -gt 0 ]; then
        list=$(IFS=,; echo "${unstarted[*]}")
        what=$(shards_of "$list" ${#unstarted[@]} "never started (its task was cancelled, or held and not released); run it" \
            "never started (their tasks were cancelled, or held and not released); run them")
        echo "slurm-merge: $dir: $what $(printf "$again" "$list")" >&2
    fi
    if [ ${#missing[@]} -gt 0 ]; then
        list=$(IFS=,; echo "${missing[*]}")
        what=$(shards_of "$list" ${#missing[@]} "is missing (its task failed or was cancelled); run it" \
            "are missing (their tasks failed or were cancelled); run them")
        echo "slurm-merge: $dir: $what $(printf "$again" "$list")" >&2
    fi
    exit 1
fi
# Each task removes its shard's old table before it runs, so a table is there exactly when
# this experiment's shard wrote one.
csv=()
if [ ${#untabled[@]} = 0 ]; then
    csv=(--csv merged.csv)
elif [ ${#tables[@]} -gt 0 ]; then
    list=$(IFS=,; echo "${untabled[*]}")
    echo "slurm-merge: $dir: shards $(IFS=,; echo "${tables[*]}") of $shards wrote tables but not $list; run all of them again with the same arguments" >&2
    exit 2
fi
status=0
"$batch" merge --json merged.json "${csv[@]}" "${files[@]}" >summary.txt.part || status=$?
if [ $status = 0 ]; then mv summary.txt.part summary.txt; else rm -f summary.txt.part; fi
exit $status
