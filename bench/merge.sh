#!/usr/bin/env bash
# The cost of one merge of many replications: the time and the peak memory of
# `rendova-batch merge` over N shard files of R replications (default 1,000,000 in 2 shards).
# Running a million depot days would take the better part of an hour, so the shard files
# are made from a real experiment of 1,000 replications whose records are repeated with new
# replication numbers; the merge reads, checks and sums them exactly as it would real ones.
# Prints the merge's wall time and its peak resident memory, in all and per replication
# above that of a merge of the 1,000 real records (the program itself).
# Usage: bench/merge.sh [PATH/TO/rendova-batch [R [N]]]
set -euo pipefail
batch=$(realpath "${1:-$(dirname "$0")/../build/bin/rendova-batch}")
replications=${2:-1000000}
shards=${3:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 1,000 real records: the template.
"$batch" --replications 1000 --shard 1/1 --json real.json >/dev/null
head -n 2 real.json >header.txt
grep '^{"replication":' real.json | sed 's/,$//' >records.txt

for ((i = 1; i <= shards; i++)); do
    first=$(((i - 1) * replications / shards + 1))
    last=$((i * replications / shards))
    {
        sed -e '1s/"replications":1000,"shard":1,"shards":1/"replications":'"$replications"',"shard":'"$i"',"shards":'"$shards"'/' header.txt
        awk -v first="$first" -v last="$last" '
            { rest[NR - 1] = substr($0, index($0, ",")) } # all after the replication
            END {
                for (r = first; r <= last; ++r)
                    printf "{\"replication\":%d%s%s\n", r, rest[(r - 1) % NR], (r < last ? "," : "")
            }' records.txt
        printf ']}\n]}\n'
    } >"shard-$i.json"
done
echo "$replications replications in $shards shard files, $(du -ch shard-*.json | tail -1 | cut -f1)"

# The program's own memory, from a merge of the 1,000 real records.
/usr/bin/time -f '%e %M' -o base.txt "$batch" merge real.json >/dev/null
read -r _ base <base.txt
/usr/bin/time -f '%e %M' -o time.txt "$batch" merge --json merged.json shard-*.json >merged.txt
read -r seconds kilobytes <time.txt
grep -q '^Across replications' merged.txt ||
    { echo "merge: no summary" >&2; cat merged.txt >&2; exit 1; }
printf 'merge wall time:    %8.2f s\n' "$seconds"
printf 'merge peak memory:  %8.1f MB, of which %.1f MB above a merge of 1,000 (%.0f bytes per replication)\n' \
    "$(awk "BEGIN { print $kilobytes / 1024 }")" \
    "$(awk "BEGIN { print ($kilobytes - $base) / 1024 }")" \
    "$(awk "BEGIN { print ($kilobytes - $base) * 1024 / $replications }")"
