#!/usr/bin/env bash
# The depot's one-day replications per CPU-second on one core: this tree's rendova-batch
# against the one built from BASE (default 87747fb, the depot before the speed work), and
# the repair shop driven by its net (--set repair_shop.behaviour=net) against the coded one,
# all in one run.  The three take turns ROUNDS times (default 5), each pinned to the same
# core with --jobs 1; prints the medians and the ratios (targets: at least 1.3x the base,
# the net at most 1.15x the coded shop's time).  The base and this tree must print the same
# summary, and so must the two shops.
# The base is built once into build-baseline/ (from git archive, so no work tree is made).
# Usage: bench/depot.sh [PATH/TO/rendova-batch [ROUNDS [REPLICATIONS [BASE]]]]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
batch=$(realpath "${1:-$here/build/bin/rendova-batch}")
rounds=${2:-5}
replications=${3:-2000}
base=${4:-87747fb}
baseline=$here/build-baseline
if [ ! -x "$baseline/$base/bin/rendova-batch" ]; then
    echo "building rendova-batch of $base into $baseline/$base" >&2
    rm -rf "$baseline/$base"
    mkdir -p "$baseline/$base/src"
    git -C "$here" archive "$base" | tar -x -C "$baseline/$base/src"
    cmake -S "$baseline/$base/src" -B "$baseline/$base" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DRENDOVA_TESTS=OFF -DRENDOVA_BENCH=OFF >/dev/null
    cmake --build "$baseline/$base" -j "$(nproc)" --target rendova-batch >/dev/null
fi
old=$baseline/$base/bin/rendova-batch
core=$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# cpu NAME PROGRAM ARGS...: runs pinned, keeps the summary in $work/NAME, prints CPU seconds.
cpu() {
    local name=$1
    shift
    local TIMEFORMAT='%U %S'
    { time taskset -c "$core" "$@" --replications "$replications" --jobs 1 \
        | grep -v -e '^Wall time' -e '^Scenario: ' >"$work/$name"; } 2>&1 | awk '{ print $1 + $2 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -a tb tc tn rb rn
for ((i = 0; i < rounds; i++)); do
    b=$(cpu base "$old")
    c=$(cpu coded "$batch")
    n=$(cpu net "$batch" --set repair_shop.behaviour=net)
    tb+=("$b")
    tc+=("$c")
    tn+=("$n")
    rb+=("$(awk "BEGIN { print $b / $c }")")
    rn+=("$(awk "BEGIN { print $n / $c }")")
done
same() { cmp -s "$work/$1" "$work/$2" && echo "same summary" || echo "SUMMARIES DIFFER"; }
echo "depot: $replications one-day replications a run, $rounds rounds on core $core"
for k in base coded net; do
    case $k in base) t=("${tb[@]}") ;; coded) t=("${tc[@]}") ;; net) t=("${tn[@]}") ;; esac
    m=$(median "${t[@]}")
    printf '%-34s %8.3f CPU-s  %8.0f replications per CPU-second\n' \
        "$k$([ $k = base ] && echo " ($base)")" "$m" "$(awk "BEGIN { print $replications / $m }")"
done
echo "base and this tree: $(same base coded); coded and net shop: $(same coded net)"
r=$(median "${rb[@]}")
awk "BEGIN { printf \"replications per CPU-second, this tree / $base: %.2fx (target >= 1.3) %s\n\", $r, ($r >= 1.3 ? \"met\" : \"NOT MET\") }"
r=$(median "${rn[@]}")
awk "BEGIN { printf \"net-driven depot's time / the coded depot's: %.2fx (target <= 1.15) %s\n\", $r, ($r <= 1.15 ? \"met\" : \"NOT MET\") }"
