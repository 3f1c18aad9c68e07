#!/usr/bin/env bash
# The overloaded depot: a locomotive every second on average for one day, so that far more
# than 65,535 wait for a pit at the end.  Its waiting_mean must be the time average that the
# per-locomotive table gives: the waits (pit_assigned - arrival, or to the end of the day
# for a locomotive still waiting) summed, over the day's length.
# Usage: OverloadedWaiting.sh PATH/TO/rendova-batch
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" --set arrivals.mean_s=1 --json "$work/day.json" --csv "$work/day.csv" >/dev/null
reported=$(sed -n 's/^ *"waiting_mean": \([^,]*\),*$/\1/p' "$work/day.json" | head -n 1)
awk -F, -v day=864000000 -v reported="$reported" '
    NR > 1 {
        end = $5 == "" ? day : $5
        waits += (end < day ? end : day) - ($3 < day ? $3 : day)
        still += $5 == ""
    }
    END {
        if (still <= 65535) {
            print "overloaded: only " still " locomotives wait at the end"
            exit 1
        }
        table = waits / day
        if (table != reported + 0) {
            printf "overloaded: waiting_mean %s, the table gives %.17g\n", reported, table
            exit 1
        }
        printf "overloaded: waiting_mean %s equals the table'"'"'s with %d waiting at the end\n", reported, still
    }' "$work/day.csv"
