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
#                          bash, tar, gzip and rendova-batch at the path RENDOVA_BATCH names
#   --scenario FILE        the scenario file, sent along with every remote job
#   --csv                  also the per-locomotive tables
# The rendova-batch options must not include --shard, --json, --csv or --scenario.
# RENDOVA_BATCH: the rendova-batch to run (default: build/bin/rendova-batch of this tree).
# A run first removes the shard files, merged outputs and summary that DIR holds from an
# earlier run.  A remote shard costs one ssh login: its job works in a temporary
# directory on its machine and sends its shard files back on its standard output.
# Exit status: 0 done, 1 a shard failed (named with its machine; the shards that finished
# are kept in DIR and named, nothing half-written is left; run again to redo it all) or an
# output could not be written, 2 bad arguments or a refused merge.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
batch=${RENDOVA_BATCH:-$here/build/bin/rendova-batch}
usage() {
    sed -n '/^# Usage:/,/^set /{/^set /!p}' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

parallel_options=()
remote=()
scenario=""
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
        scenario=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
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
# Nothing of an earlier run may stand in for this one's: not a shard that sent nothing
# back, not a shard beyond N, not a merged output or summary that this merge would fail
# to replace.
rm -f shard-[0-9]*.json shard-[0-9]*.csv merged.json merged.csv summary.txt
jobs=$(mktemp -d .parallel-shards.XXXXXX)
trap 'rm -rf "$jobs"' EXIT

if [ ${#remote[@]} -eq 0 ]; then
    job=("$batch" "$@" --shard "{}/$shards" --json "shard-{}.json")
    [ $csv = 0 ] || job+=(--csv "shard-{}.csv")
    [ -z "$scenario" ] || job+=(--scenario "$scenario")
    parallel_options+=(--results "$jobs/{}")
else
    # One login per shard: the job makes a temporary directory on its machine, writes the
    # scenario there from its argument (compressed, in base64) under the file's own name,
    # which errors then show, runs the shard and sends its files back as a tar stream on
    # its standard output, which GNU parallel keeps in $jobs/I.  The directory goes
    # whatever happens.
    shard_job='set -eu
batch=$1 scenario=$2 text=$3 csv=$4 i=$5 n=$6
shift 6
work=$(mktemp -d)
trap '\''rm -rf "$work"'\'' EXIT
cd "$work"
files=("shard-$i.json")
options=(--shard "$i/$n" --json "shard-$i.json")
[ "$csv" = 0 ] || { files+=("shard-$i.csv"); options+=(--csv "shard-$i.csv"); }
[ -z "$scenario" ] || { base64 -d <<<"$text" | gzip -dc >"$scenario"; options+=(--scenario "$scenario"); }
"$batch" "$@" "${options[@]}" >&2
tar -cf - "${files[@]}"'
    scenario_name="" scenario_text=""
    [ -z "$scenario" ] || { scenario_name=$(basename "$scenario"); scenario_text=$(gzip -c "$scenario" | base64 -w 0); }
    job=(bash -c "$shard_job" shard "$batch" "$scenario_name" "$scenario_text" "$csv" "{}" "$shards" "$@")
    parallel_options+=("${remote[@]}" --results "$jobs/{}")
fi

# Fetches the files of the shards that finished (from their jobs' tar streams when they
# ran remotely), removes what the stopped ones left half-written, and names the shards
# whose files DIR keeps.
keep_finished() {
    local finished=() i exitval signal members
    while IFS=$'\t' read -r i _ _ _ _ _ exitval signal _; do
        [ "$exitval" = 0 ] && [ "$signal" = 0 ] || continue
        if [ ${#remote[@]} -ne 0 ]; then
            members=("shard-$i.json")
            [ $csv = 0 ] || members+=("shard-$i.csv")
            tar -xf "$jobs/$i" --no-same-owner "${members[@]}" 2>/dev/null || true
        fi
        [ -f "shard-$i.json" ] && finished+=("$i")
    done < <(tail -n +2 "$jobs/log" 2>/dev/null | sort -n)
    rm -f shard-[0-9]*.json.part.* shard-[0-9]*.csv.part.*
    if [ ${#finished[@]} = 0 ]; then
        echo "parallel-shards: no shard finished; nothing is kept in $dir" >&2
    elif [ ${#finished[@]} = 1 ]; then
        echo "parallel-shards: shard ${finished[0]}/$shards finished: its files are kept in $dir" >&2
    else
        echo "parallel-shards: shards $(IFS=,; echo "${finished[*]}") of $shards finished: their files are kept in $dir" >&2
    fi
}

status=0
parallel --quote --halt now,fail=1 --joblog "$jobs/log" "${parallel_options[@]}" "${job[@]}" \
    ::: $(seq "$shards") >/dev/null 2>"$jobs/parallel.err" || status=$?
if [ $status != 0 ]; then
    failed=0
    # The joblog's columns: Seq Host Starttime JobRuntime Send Receive Exitval Signal Command;
    # job I is shard I.  Jobs that GNU parallel stopped after the first failure have a
    # signal and no exit value.
    while IFS=$'\t' read -r i host _ _ _ _ exitval signal _; do
        [ "$exitval" != 0 ] && [ "$signal" = 0 ] || continue
        where="on this machine"
        [ "$host" = : ] || where="on $host"
        cause=$(tail -n 1 "$jobs/$i.err" 2>/dev/null || true)
        echo "parallel-shards: shard $i/$shards failed $where (exit status $exitval)${cause:+: $cause}" >&2
        failed=1
    done < <(tail -n +2 "$jobs/log" 2>/dev/null)
    if [ $failed = 0 ] && [ -n "$scenario" ] && grep -q "Command line too long" "$jobs/parallel.err"; then
        echo "parallel-shards: $scenario is too large to send with each remote job ($(wc -c <"$scenario") bytes, $(gzip -c "$scenario" | wc -c) compressed); shorten it" >&2
        exit 2
    fi
    # No job to blame: GNU parallel's own complaint says what went wrong.
    [ $failed = 1 ] || cat "$jobs/parallel.err" >&2
    keep_finished
    exit 1
fi
if [ ${#remote[@]} -ne 0 ]; then
    for i in $(seq "$shards"); do
        members=("shard-$i.json")
        [ $csv = 0 ] || members+=("shard-$i.csv")
        tar -xf "$jobs/$i" --no-same-owner "${members[@]}" 2>/dev/null || true
    done
fi
for i in $(seq "$shards"); do
    [ -f "shard-$i.json" ] || {
        echo "parallel-shards: shard $i/$shards sent no shard-$i.json back" >&2
        keep_finished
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
