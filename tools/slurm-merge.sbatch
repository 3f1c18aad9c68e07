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
# Missing shards (their tasks failed or were cancelled) are named in one line of the
# job's error output, with the sbatch --array list that runs them again, and exit status 1;
# a refused merge (a damaged shard, one of another experiment, some shards with tables and
# some without) exits with 2.
# Usage: sbatch [--dependency=afterany:ARRAY-JOB] tools/slurm-merge.sbatch N DIR
# RENDOVA_BATCH: the rendova-batch to run (default: the one on the PATH).
#SBATCH --job-name=rendova-merge
#SBATCH --ntasks=1
set -euo pipefail
[ $# = 2 ] || { echo "slurm-merge: usage: sbatch tools/slurm-merge.sbatch N DIR" >&2; exit 2; }
shards=$1 dir=$2
[[ $shards =~ ^[1-9][0-9]*$ ]] || { echo "slurm-merge: N must be a positive integer, got '$shards'" >&2; exit 2; }
[ -d "$dir" ] || { echo "slurm-merge: no directory $dir" >&2; exit 2; }
cd "$dir"
rm -f merged.json merged.csv summary.txt

files=() missing=() tables=() untabled=()
for i in $(seq "$shards"); do
    files+=("shard-$i.json")
    [ -f "shard-$i.json" ] || missing+=("$i")
    if [ -f "shard-$i.csv" ]; then tables+=("$i"); else untabled+=("$i"); fi
done
if [ ${#missing[@]} -gt 0 ]; then
    list=$(IFS=,; echo "${missing[*]}")
    if [ ${#missing[@]} = 1 ]; then
        what="shard $list/$shards is missing (its task failed or was cancelled); run it"
    else
        what="shards $list of $shards are missing (their tasks failed or were cancelled); run them"
    fi
    echo "slurm-merge: $dir: $what again with sbatch --array=$list tools/slurm-shards.sbatch and the same arguments, then this merge" >&2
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
"${RENDOVA_BATCH:-rendova-batch}" merge --json merged.json "${csv[@]}" "${files[@]}" \
    >summary.txt.part || status=$?
if [ $status = 0 ]; then mv summary.txt.part summary.txt; else rm -f summary.txt.part; fi
exit $status
