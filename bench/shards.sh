#!/usr/bin/env bash
# The speed-up of shards: R replications (default 4,000) of the standard depot as one
# process, then as two shards under GNU parallel followed by their merge, both timed in
# this run; prints the two wall times and their ratio (the target on two cores: at least
# 1.7) with the machine's load, since other work on the machine takes cores from the
# shards.  Run it when the machine is otherwise idle.
# Usage: bench/shards.sh [PATH/TO/rendova-batch [R [DAYS]]]
set -euo pipefail
batch=$(realpath "${1:-$(dirname "$0")/../build/bin/rendova-batch}")
replications=${2:-4000}
days=${3:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
experiment=(--replications "$replications" --days "$days")

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(now)
"$batch" "${experiment[@]}" --seeding per-replication --json one.json >one.txt
one=$(awk "BEGIN { print $(now) - $start }")

# GNU parallel's own start-up, a fixed cost that a short experiment cannot hide.
start=$(now)
parallel --jobs 2 true ::: 1 2
startup=$(awk "BEGIN { print $(now) - $start }")

start=$(now)
parallel --jobs 2 "$batch" "${experiment[@]}" --shard {}/2 --json shard-{}.json ::: 1 2 >/dev/null
"$batch" merge --json merged.json shard-1.json shard-2.json >merged.txt
two=$(awk "BEGIN { print $(now) - $start }")
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

diff <(grep -v '^Wall time' one.txt) <(grep -v '^Wall time' merged.txt) >/dev/null ||
    { echo "shards: the merged summary differs from the single process's" >&2; exit 1; }
printf '%d replications of %d day(s)\n' "$replications" "$days"
printf 'one process:                  %8.3f s\n' "$one"
printf 'two shards (parallel + merge): %7.3f s (of which GNU parallel starting: about %.3f s)\n' \
    "$two" "$startup"
printf 'speed-up:                     %8.2fx (target: at least 1.70x on two cores)\n' \
    "$(awk "BEGIN { print $one / $two }")"
