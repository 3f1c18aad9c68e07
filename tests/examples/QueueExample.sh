#!/usr/bin/env bash
# The framework and the experiment engine as an installed package, end to end.  Installs
# the build into a fresh prefix and moves that prefix elsewhere (the package must not
# depend on where it was put, nor name this machine's paths), builds the installed
# examples against the package alone at the compiler's default C++ standard, runs the block
# model in C++ and an installed model file with the installed rendova-flow, and runs the
# queue example through the engine: the README's sweep with its paired differences, two
# shards merged into what one process gives, a report, refusals of a bad scenario, and
# for M/M/c queues with utilisations 0.5, 0.7 and 0.9 every exact (Erlang C) value inside
# its simulated 95% interval; and the example's window program, built against the package's
# window component, reads its command line.
# Usage: QueueExample.sh BUILD_DIR SOURCE_DIR WORK_DIR CXX_COMPILER [SANITIZER_FLAGS]
set -euo pipefail
build=$1 source=$2 work=$3 cxx=$4 flags=${5:-}

fail() {
    echo "$*"
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix

# The package names no path of this machine.  Compiled files (archives, libraries,
# programs) with debug information, and every compiled file of a sanitizer build (whose
# metadata name the sources), name their sources by the paths they were compiled from, as
# any debug build does; they are left out, and said so.
unchecked=()
while IFS= read -r -d '' file; do
    if objdump -h "$file" >/dev/null 2>&1; then
        if [ -n "$flags" ] || objdump -h "$file" | grep '\.debug_info' >/dev/null; then # all read
            unchecked+=("${file#"$prefix"/}")
            continue
        fi
    fi
    ! grep -qF -e "$source" -e "$build" "$file" || fail "absolute build paths in: $file"
done < <(find "$prefix" -type f -print0)
[ ${#unchecked[@]} = 0 ] ||
    echo "not checked for build paths (debug information or sanitizers): ${unchecked[*]}"

# The installed examples build against the package alone, with no C++ standard of their
# own: the package's targets ask for C++20.
for example in queue shop blocks; do
    log=$work/$example.log
    { cmake -S "$prefix/share/rendova/examples/$example" -B "$work/$example" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" && cmake --build "$work/$example" -j 2; } >"$log" 2>&1 ||
        { cat "$log"; fail "the installed $example example does not build"; }
done
"$work/shop/saved-simulation" "$work/shop.sav" | grep -qx 'departed [0-9]*, as without the break: yes' ||
    fail "the installed shop example resumes otherwise"
"$source/tests/examples/ShopCheckpoint.sh" "$work/shop/shop" "$work/shop-runs" >/dev/null ||
    fail "the installed shop's tool resumes otherwise"
# A block model in C++ and one from an installed model file, run by the installed package.
"$work/blocks/machine-repair" --replications 2 --length 1000 | grep -q '^  repair_util ' ||
    fail "the installed machine repair does not run"
"$prefix/bin/rendova-flow" "$prefix/share/rendova/examples/queue/queue.toml" --replications 2 \
    --length 1000 | grep -q '^  station_util ' || fail "the installed rendova-flow does not run"
queue=$work/queue/queue
cd "$work"

# The installed window library gives the example its window: without a display it still
# reads its command line (--help, a refused --set with the tool's message) and says in one
# line why no window opens.
window=$work/queue/queue-window
[ -x "$window" ] || fail "the installed queue example has no window"
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" "$@"; }
nodisplay --help | grep -q "^Opens the window of the M/M/c queue model" || fail "queue-window --help"
status=0
nodisplay --set queue.servers=0 >/dev/null 2>window.err || status=$?
[ $status = 2 ] && [ "$(cat window.err)" = "queue-window: --set queue.servers=0: queue.servers must be an integer from 1 to 1000, got 0" ] ||
    fail "queue-window --set queue.servers=0: exit status $status, $(cat window.err)"
status=0
nodisplay >/dev/null 2>window.err || status=$?
[ $status = 1 ] && grep -q "^queue-window: no display here" window.err ||
    fail "queue-window without a display: exit status $status, $(cat window.err)"

# The README's sweep prints what the README shows; a third server shortens the wait in
# every replication's pair, so the paired difference lies below 0.
"$source/tests/tools/ReadmeOutput.sh" "$source/README.md" "$queue" --replications 10 \
    --sweep queue.servers=2,3
"$queue" --replications 10 --sweep queue.servers=2,3 --json sweep.json >/dev/null
jq -e '.points[1].values == {"queue.servers": 3} and
       .points[1].paired_difference.wait_mean.ci95_high < 0' sweep.json >/dev/null ||
    fail "the sweep's paired differences: $(jq -c '.points[1].paired_difference' sweep.json)"

# The README's selection of the number of servers on the installed package.
"$source/tests/tools/ReadmeOutput.sh" "$source/README.md" "$queue" --replications 10 \
    --sweep queue.servers=2,3,4 \
    --objective 'minimise 10 * wait_mean * queue.arrival_rate + 2 * queue.servers' \
    --select-best --indifference 0.25 >readme-select.txt ||
    fail "the README's selection: $(cat readme-select.txt)"

# Two shards merged give what one process gives, the wall time aside.
experiment=(--replications 5 --length 2000 --warm-up 100 --sweep queue.servers=2,3)
"$queue" "${experiment[@]}" --json one.json >one.txt
"$queue" "${experiment[@]}" --shard 1/2 --json shard-1.json >/dev/null
"$queue" "${experiment[@]}" --shard 2/2 --json shard-2.json >/dev/null
"$queue" merge --json merged.json shard-2.json shard-1.json >merged.txt
diff <(grep -v '^Wall time: ' one.txt) <(grep -v '^Wall time: ' merged.txt) ||
    fail "the merged summary differs from one process's"
diff <(grep -v '"wall_time_s"' one.json) <(grep -v '"wall_time_s"' merged.json) ||
    fail "the merged JSON differs from one process's"

# A report: drawn by the installed rendova-report when the package has one, else refused
# with the name of the missing program and the summary kept for it.
if [ -x "$prefix/bin/rendova-report" ]; then
    RENDOVA_REPORT=$prefix/bin/rendova-report "$queue" --replications 3 --report report >/dev/null
    [ -s report/index.html ] || fail "no report/index.html"
    echo "report drawn by the installed rendova-report"
else
    status=0
    env -u RENDOVA_REPORT PATH=/usr/bin:/bin "$queue" --replications 3 --report report \
        >/dev/null 2>report.err || status=$?
    [ $status = 1 ] || fail "--report without rendova-report: exit status $status"
    diff - report.err <<'SHOWN' || fail "--report without rendova-report says otherwise"
queue: --report needs rendova-report (beside this program, on the PATH, or named by RENDOVA_REPORT): the summary and its chart figures are in 'report/summary.json'
SHOWN
    jq -e '.report and .charts' report/summary.json >/dev/null || fail "report/summary.json has no charts"
    echo "report refused: the package has no rendova-report"
fi

# A bad scenario is refused before anything runs: exit status 2, one line.
refused() {
    local expected=$1 status=0
    shift
    "$queue" "$@" >refused.out 2>refused.err || status=$?
    [ $status = 2 ] && [ ! -s refused.out ] && diff <(echo "$expected") refused.err >/dev/null ||
        fail "queue $*: exit status $status, $(cat refused.out refused.err)"
}
refused "queue: --set queue.servers=0: queue.servers must be an integer from 1 to 1000, got 0" \
    --set queue.servers=0
refused "queue: --set queue.servrs=3: unknown key 'queue.servrs'" --set queue.servrs=3
refused "queue: --set queue.servers=1: queue.arrival_rate must be below queue.servers x queue.service_rate = 1, or the queue grows without end" \
    --set queue.arrival_rate=1.4 --set queue.servers=1
refused "queue: --sweep queue.service_rate=0.7: queue.arrival_rate must be below queue.servers x queue.service_rate = 1.4, or the queue grows without end" \
    --sweep queue.service_rate=1,0.7

# A rate whose gaps could pass the clock is refused by its range before anything runs.
refused "queue: --set queue.arrival_rate=1e-13: queue.arrival_rate must be a number from 4.9e-12 to 1e6, got 1e-13" \
    --set queue.arrival_rate=1e-13

# servers, arrival rate, service rate: utilisations 0.5, 0.7 and 0.9.  The lengths are the
# example's defaults; each replication's figures are means over about 10,000 to 56,000
# customers.
failed=0
for queue in "1 0.5 1" "2 2.8 2" "3 1.35 0.5"; do
    read -r c lambda mu <<<"$queue"
    "$work/queue/queue" --replications 20 --set queue.servers="$c" \
        --set queue.arrival_rate="$lambda" --set queue.service_rate="$mu" --json figures.json \
        >/dev/null
    jq -r '.across | [.wait_mean, .waiting_mean, .servers_util] | map(.ci95_low, .ci95_high) |
           @tsv' figures.json |
        awk -v c="$c" -v lambda="$lambda" -v mu="$mu" '{
        # Erlang B by its recurrence B(k) = a B(k-1) / (k + a B(k-1)), then C from B.
        a = lambda / mu; rho = a / c; b = 1
        for (k = 1; k <= c; ++k) b = a * b / (k + a * b)
        waiting = b / (1 - rho * (1 - b)) * rho / (1 - rho)
        split("wait_mean waiting_mean servers_util", name, " ")
        exact[1] = waiting / lambda; exact[2] = waiting; exact[3] = rho
        for (i = 1; i <= 3; ++i) {
            low = $(2 * i - 1); high = $(2 * i); inside = low <= exact[i] && exact[i] <= high
            printf "M/M/%d lambda=%s mu=%s  %-13s [%.5f, %.5f]  Erlang C %.5f  %s\n", c, lambda,
                   mu, name[i], low, high, exact[i], inside ? "inside" : "OUTSIDE"
            if (!inside) bad = 1
        }
    } END { exit bad }' || failed=1
done
[ $failed = 0 ] || fail "an Erlang C value lies outside its interval"
echo "queue: every Erlang C value inside its 95% interval"
