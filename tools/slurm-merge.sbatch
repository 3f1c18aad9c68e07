#!/usr/bin/env bash
# The merge of a rendova-batch experiment run by tools/slurm-shards.sbatch, submitted to
# start once every shard has ended well:
#
#   sbatch --dependency=afterok:$jobs tools/slurm-merge.sbatch runs/pits
#
# Writes DIR/merged.json (and DIR/merged.csv when the shards wrote tables) and the summary
# to DIR/summary.txt.  A missing or damaged shard file is named in the job's error output.
# Usage: sbatch [--dependency=afterok:ARRAY-JOB] tools/slurm-merge.sbatch DIR
# RENDOVA_BATCH: the rendova-batch to run (default: the one on the PATH).
#SBATCH --job-name=rendova-merge
#SBATCH --ntasks=1
set -euo pipefail
cd "${1:?the directory of the shard files}"
csv=()
[ ! -e shard-1.csv ] || csv=(--csv merged.csv)
status=0
"${RENDOVA_BATCH:-rendova-batch}" merge --json merged.json "${csv[@]}" shard-*.json \
    > summary.txt.part || status=$?
if [ $status = 0 ]; then mv summary.txt.part summary.txt; else rm -f summary.txt.part; fi
exit $status
