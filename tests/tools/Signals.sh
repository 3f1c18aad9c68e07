#!/usr/bin/env bash
# SIGTERM and SIGINT during a run: the run ends within moments with one line, exit status
# 143 or 130, and leaves no output and no temporary file; a second signal ends it at once,
# leaving none either.  What went to standard output as the run went is said to be there.
# A block model's run by rendova-flow ends so too.
# Usage: Signals.sh PATH/TO/rendova-batch WORK_DIR PATH/TO/rendova-flow MODEL.toml
set -u
batch=$1 work=$2 flow=$3 model=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
ok=1
fail() { echo "$*"; ok=0; }
tool=("$batch")
long=(--days 1000000 --replications 4 --seeding per-replication --jobs 4)

# Starts a long run with Outputs, sends the signals named after --, and checks its end.
stopped() {
    local status=$1 line=$2
    shift 2
    local outputs=() signals=()
    while [ "$1" != -- ]; do outputs+=("$1"); shift; done
    shift
    signals=("$@")
    "${tool[@]}" "${long[@]}" "${outputs[@]}" >out 2>err &
    local pid=$! started
    # Once the run's temporaries are there, it is under way.
    for _ in $(seq 100); do
        ls ./*.part.* >/dev/null 2>&1 || [ ${#outputs[@]} = 0 ] && sleep 0.3 && break
        sleep 0.05
    done
    started=$(date +%s%N)
    for s in "${signals[@]}"; do kill -"$s" $pid; done
    local got=0
    wait $pid || got=$?
    local took=$((($(date +%s%N) - started) / 1000000))
    [ $got = "$status" ] || fail "${signals[*]}: exit status $got, not $status"
    [ "$(cat err)" = "$line" ] || fail "${signals[*]}: said '$(cat err)'"
    [ $took -lt 2000 ] || fail "${signals[*]}: took $took ms to stop"
    local left
    left=$(ls -A | grep -v -e '^out$' -e '^err$')
    [ -z "$left" ] || fail "${signals[*]}: left $left"
}

stopped 143 "rendova-batch: stopped by SIGTERM; nothing written" \
    --csv run.csv --json run.json --trace run.trace -- TERM
stopped 130 "rendova-batch: stopped by SIGINT; nothing written" --csv run.csv -- INT
stopped 143 "rendova-batch: stopped by SIGTERM; nothing written" \
    --csv run.csv --json run.json -- TERM TERM
stopped 143 "rendova-batch: stopped by SIGTERM; nothing written but the part of --csv sent to standard output" \
    --csv - --json run.json -- TERM

tool=("$flow" "$model")
long=(--length 1000000000 --replications 4 --jobs 4)
stopped 143 "rendova-flow: stopped by SIGTERM; nothing written" \
    --json run.json --trace run.trace --summary-csv run.summary.csv -- TERM

[ $ok = 1 ] && echo "a signal ends a run cleanly"
[ $ok = 1 ]
