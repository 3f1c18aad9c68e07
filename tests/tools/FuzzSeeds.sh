#!/usr/bin/env bash
# The fixed seeds of the checkpoint fuzz target are in the format the reader reads: each is
# refused by what its stream holds (a chain of places), not by its header, version or
# checksum, so that the fuzzer starts from inputs that reach the reader.
# Usage: FuzzSeeds.sh PATH/TO/rendova-batch SEEDS_DIR
set -u
batch=$1 seeds=$2
ok=1 n=0
for seed in "$seeds"/*; do
    n=$((n + 1))
    status=0
    err=$("$batch" --resume "$seed" 2>&1 >/dev/null) || status=$?
    case $err in
    *": Trace: "*) [ $status = 2 ] || { echo "$seed: exit status $status"; ok=0; } ;;
    *) echo "$seed does not reach the reader: $err"; ok=0 ;;
    esac
done
[ $ok = 1 ] && [ $n -gt 0 ] && echo "all $n fixed seeds reach the checkpoint reader"
[ $ok = 1 ] && [ $n -gt 0 ]
