#!/usr/bin/env bash
# Every core of this machine for one experiment: 4,000 one-day and 400 ten-day replications
# of the standard depot (seeded per replication) run by one process on one thread
# (--jobs 1), by one process on two threads (--jobs 2), and as two shards under GNU parallel
# followed by their merge.  Each way runs ROUNDS times (default 5), the ways taking turns
# so that all see the same moments of a machine whose speed drifts; prints the median wall
# times, the speed-ups over --jobs 1 (the target on two cores: at least 1.8 for --jobs 2),
# GNU parallel's own start-up, and the machine's load.  Every way must give the same
# summary.
# Usage: bench/shards.sh [PATH/TO/rendova-batch [ROUNDS [R DAYS]...]]
set -euo pipefail
batch=$(realpath "${1:-$(dirname "$0")/../build/bin/rendova-batch}")
rounds=${2:-5}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4000 1 400 10)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
since() { awk "BEGIN { printf \"%.3f\", $(now) - $1 }"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

start=$(now)
parallel --jobs 2 true ::: 1 2
startup=$(since "$start")

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-32s %10s %10s %10s %10s %10s\n' "experiment (median of $rounds)" "jobs 1" "jobs 2" "x" \
    "2 shards" "x"
set -- "${sizes[@]}"
while [ $# -ge 2 ]; do
    replications=$1 days=$2
    shift 2
    experiment=(--replications "$replications" --days "$days" --seeding per-replication)
    ones=() twos=() shards=()
    for ((round = 0; round < rounds; ++round)); do
        start=$(now)
        "$batch" "${experiment[@]}" --jobs 1 >one.txt
        ones+=("$(since "$start")")
        start=$(now)
        "$batch" "${experiment[@]}" --jobs 2 >two.txt
        twos+=("$(since "$start")")
        start=$(now)
        parallel --jobs 2 "$batch" "${experiment[@]}" --jobs 1 --shard {}/2 \
            --json shard-{}.json ::: 1 2 >/dev/null
        "$batch" merge shard-1.json shard-2.json >merged.txt
        shards+=("$(since "$start")")
        for other in two.txt merged.txt; do
            diff <(grep -v '^Wall time' one.txt) <(grep -v '^Wall time' "$other") >/dev/null ||
                { echo "shards: $other differs from the one thread's summary" >&2; exit 1; }
        done
    done
    one=$(median "${ones[@]}") two=$(median "${twos[@]}") shard=$(median "${shards[@]}")
    printf '%-32s %9ss %9ss %9.2fx %9ss %9.2fx\n' \
        "$replications replications of $days day(s)" "$one" "$two" \
        "$(awk "BEGIN { print $one / $two }")" "$shard" "$(awk "BEGIN { print $one / $shard }")"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'GNU parallel starting two jobs: %.3f s; target: --jobs 2 at least 1.80x on two cores\n' \
    "$startup"
