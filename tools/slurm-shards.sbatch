#!/usr/bin/env bash
# One shard of a rendova-batch experiment as a task of a Slurm job array: task I of the
# array 1-N runs shard I/N and writes DIR/shard-I.json (with --csv also DIR/shard-I.csv),
# DIR taken from the directory sbatch was called in.  Submit the array, then the merge
# that waits for all of it (tools/slurm-merge.sbatch):
#
#   export RENDOVA_BATCH=$PWD/build/bin/rendova-batch
#   jobs=$(sbatch --parsable --array=1-8 tools/slurm-shards.sbatch runs/pits --replications 800 --sweep pits.count=4,5)
#   sbatch --dependency=afterok:$jobs tools/slurm-merge.sbatch runs/pits
#
# Usage: sbatch --array=1-N tools/slurm-shards.sbatch [--csv] DIR [RENDOVA-BATCH OPTIONS...]
# RENDOVA_BATCH: the rendova-batch to run, at the same path on every node (default: the
# one on the PATH).
#SBATCH --job-name=rendova-shard
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
: "${SLURM_ARRAY_TASK_ID:?submit as a job array: sbatch --array=1-N}"
if [ "${SLURM_ARRAY_TASK_MIN:-1}" != 1 ] || [ "${SLURM_ARRAY_TASK_MAX:?}" != "${SLURM_ARRAY_TASK_COUNT:?}" ]; then
    echo "slurm-shards: the array must be 1-N, one task for each shard" >&2
    exit 2
fi
csv=()
if [ "${1:-}" = --csv ]; then
    csv=(--csv "shard-$SLURM_ARRAY_TASK_ID.csv")
    shift
fi
dir=${1:?the directory of the shard files}
shift
mkdir -p "$dir"
cd "$dir"
exec "${RENDOVA_BATCH:-rendova-batch}" "$@" --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
    --json "shard-$SLURM_ARRAY_TASK_ID.json" "${csv[@]}"
