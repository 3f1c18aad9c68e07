#!/usr/bin/env bash
# Runs one experiment of rendova-batch as N shards under GNU parallel, on every core of
# this machine or across machines, then merges them: DIR/shard-I.json (and .csv) for each
# shard, DIR/merged.json (and merged.csv), and the summary in DIR/summary.txt and on
# standard output.
#
# Usage: tools/parallel-shards.sh [OPTIONS] N DIR [RENDOVA-BATCH OPTIONS...]
#   --jobs J               jobs at once on this machine (default: one per core)
#   --sshloginfile FILE    run the shards on the machines FILE lists, in GNU parallel's
#                          format ("4/user@node1": four jobs on node1); each needs ssh,
#                          rsync and rendova-batch at the path RENDOVA_BATCH names
#   --scenario FILE        the scenario file, sent along with every remote job
#   --csv                  also the per-locomotive tables
# The rendova-batch options must not include --shard, --json, --csv or --scenario.
# RENDOVA_BATCH: the rendova-batch to run (default: build/bin/rendova-batch of this tree).
# Exit status: 0 done, 1 a shard failed (what was written stays in DIR; run again to
# redo it all) or an output could not be written, 2 bad arguments or a refused merge.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
batch=${RENDOVA_BATCH:-$here/build/bin/rendova-batch}
usage() {
    sed -n '/^# Usage:/,/^set /{/^set /!p}' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

parallel_options=()
remote=()
scenario_dir="" scenario_name=""
csv=0
while [ $# -gt 0 ]; do
    case $1 in
    --jobs) parallel_options+=(--jobs "${2:?--jobs needs a number}"); shift 2 ;;
    --sshloginfile)
        [ -f "${2:-}" ] || { echo "parallel-shards: no sshlogin file '${2:-}'" >&2; exit 2; }
        remote=(--sshloginfile "$(cd "$(dirname "$2")" && pwd)/$(basename "$2")")
        shift 2 ;;
    --scenario)
        [ -f "${2:-}" ] || { echo "parallel-shards: no scenario file '${2:-}'" >&2; exit 2; }
        scenario_dir=$(cd "$(dirname "$2")" && pwd) scenario_name=$(basename "$2")
        shift 2 ;;
    --csv) csv=1; shift ;;
    -h | --help) usage ;;
    *) break ;;
    esac
done
[ $# -ge 2 ] || usage
shards=$1 dir=$2
shift 2
[[ $shards =~ ^[1-9][0-9]*$ ]] || { echo "parallel-shards: N must be a positive integer" >&2; exit 2; }
for option in "$@"; do
    case $option in
    --shard* | --json* | --csv* | --scenario*)
        echo "parallel-shards: $option is set by this script" >&2
        exit 2 ;;
    esac
done
[ -x "$batch" ] || { echo "parallel-shards: no rendova-batch at $batch (set RENDOVA_BATCH)" >&2; exit 2; }

mkdir -p "$dir"
cd "$dir"
job=("$batch" "$@" --shard "{}/$shards" --json "shard-{}.json")
[ $csv = 0 ] || job+=(--csv "shard-{}.csv")
if [ ${#remote[@]} -eq 0 ]; then
    [ -z "$scenario_name" ] || job+=(--scenario "$scenario_dir/$scenario_name")
else
    # Each job works in a directory of its own under ~/.parallel/tmp on its machine,
    # gets the scenario there, sends the shard files back, and removes its copies.
    parallel_options+=("${remote[@]}" --workdir ... --return "shard-{}.json" --cleanup)
    [ $csv = 0 ] || parallel_options+=(--return "shard-{}.csv")
    if [ -n "$scenario_name" ]; then
        # What follows /./ is the path in the work directory.
        parallel_options+=(--transferfile "$scenario_dir/./$scenario_name")
        job+=(--scenario "$scenario_name")
    fi
fi

# A file left by an earlier run must not stand in for a shard that sent nothing back.
for i in $(seq "$shards"); do rm -f "shard-$i.json" "shard-$i.csv"; done
parallel --quote --halt now,fail=1 "${parallel_options[@]}" "${job[@]}" ::: $(seq "$shards") \
    >/dev/null || { echo "parallel-shards: a shard failed; what was written is in $dir" >&2; exit 1; }
for i in $(seq "$shards"); do
    [ -f "shard-$i.json" ] || {
        echo "parallel-shards: shard $i/$shards sent no shard-$i.json back; what was written is in $dir" >&2
        exit 1
    }
done

merge=(--json merged.json)
[ $csv = 0 ] || merge+=(--csv merged.csv)
files=()
for i in $(seq "$shards"); do files+=("shard-$i.json"); done
status=0
"$batch" merge "${merge[@]}" "${files[@]}" >summary.txt.part || status=$?
[ $status = 0 ] || { rm -f summary.txt.part; exit $status; }
mv summary.txt.part summary.txt
cat summary.txt
