#!/usr/bin/env bash
# The framework as an installed package, end to end.  Installs the build into a fresh
# prefix and moves that prefix elsewhere (the package must not depend on where it was put,
# nor name this machine's paths), builds examples/queue against the package alone, and
# runs the example for M/M/c queues with utilisations from 0.5 to 0.9: the exact
# (Erlang C) value of every figure must lie inside its simulated 95% interval.
# Usage: QueueExample.sh BUILD_DIR SOURCE_DIR WORK_DIR CXX_COMPILER [SANITIZER_FLAGS]
set -euo pipefail
build=$1 source=$2 work=$3 cxx=$4 flags=${5:-}

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix

# The package names no path of this machine.  Archives with debug information (or the
# sanitizers' metadata) name their sources by the paths they were compiled from, as any
# debug build does; they are left out, and said so.
found=$(grep -rlF -e "$source" -e "$build" "$prefix" --exclude='*.a' || true)
[ -z "$found" ] || { echo "absolute build paths in: $found"; exit 1; }
for archive in "$prefix"/lib*/*.a; do
    if objdump -h "$archive" | grep '\.debug_info' >/dev/null; then # all read: no SIGPIPE
        echo "not checked for build paths (debug information): ${archive#"$prefix"/}"
    elif grep -qF -e "$source" -e "$build" "$archive"; then
        echo "absolute build paths in: $archive"
        exit 1
    fi
done

cmake -S "$source/examples/queue" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }

# The README's and the guide's example prints what they show.
"$work/build/queue" --servers 2 --arrival-rate 1.4 --service-rate 1 --replications 10 \
    >"$work/readme.txt"
diff - "$work/readme.txt" <<'SHOWN' || { echo "the README's example prints otherwise"; exit 1; }
M/M/2 queue: arrival rate 1.4, service rate 1, utilisation 0.7
10 replications of 20000 time units after a warm-up of 1000, seed 1

                      simulated (95% interval)   Erlang C
mean wait in queue      0.95986 +- 0.04942        0.96078
mean number waiting     1.34403 +- 0.07352        1.34510
utilisation             0.69991 +- 0.00522        0.70000
SHOWN

# servers, arrival rate, service rate: utilisations 0.5, 0.7 and 0.9.  The seed and the
# lengths are the example's defaults; each replication's figures are means over about
# 10,000 to 56,000 customers.
failed=0
for queue in "1 0.5 1" "2 2.8 2" "3 1.35 0.5"; do
    read -r c lambda mu <<<"$queue"
    "$work/build/queue" --servers "$c" --arrival-rate "$lambda" --service-rate "$mu" \
        --replications 20 --csv >"$work/figures.csv"
    awk -F, -v queue="M/M/$c lambda=$lambda mu=$mu" 'NR > 1 {
        off = $2 - $4; if (off < 0) off = -off
        printf "%-26s %-13s %.5f +- %.5f  Erlang C %.5f  %s\n", queue, $1, $2, $3, $4,
               off <= $3 ? "inside" : "OUTSIDE"
        if (off > $3) bad = 1
    } END { exit bad }' "$work/figures.csv" || failed=1
done
[ $failed = 0 ] && echo "queue: every Erlang C value inside its 95% interval"
[ $failed = 0 ]
