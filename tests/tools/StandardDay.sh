#!/usr/bin/env bash
# The standard depot must keep producing exactly the reference output: three consecutive days
# from program start, compared by digest with the reference message trace and milestone table.
# Uses the shared reference check beside the project when it is there, else these digests.
# Usage: StandardDay.sh PATH/TO/rendova-batch
set -u
b=$1
shared=$(cd "$(dirname "$0")/../../.." && pwd)/shared/checks/standard-day.sh
if [ -x "$shared" ] || [ -f "$shared" ]; then
    exec bash "$shared" "$b"
fi
want_trace=498bf3400da554b863715ddf236236bd5553e92b741c54d35efcd323dac56774
want_csv=cb9a6d9071530a850cf755260b2c1820623ef273042006970afd9bb6e6c4600f
got_trace=$("$b" --days 1 --replications 3 --trace - 2>/dev/null | sha256sum | cut -d' ' -f1)
got_csv=$("$b" --days 1 --replications 3 --csv - 2>/dev/null | sha256sum | cut -d' ' -f1)
ok=1
[ "$got_trace" = "$want_trace" ] || { echo "standard-day: the message trace of 3 standard days changed"; ok=0; }
[ "$got_csv" = "$want_csv" ] || { echo "standard-day: the milestone table of 3 standard days changed"; ok=0; }
[ $ok = 1 ] && echo "standard-day: 3 standard days identical to the reference"
[ $ok = 1 ]
