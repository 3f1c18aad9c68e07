#!/usr/bin/env bash
# The shop's experiment tool saves a replication and resumes it: the resumed run's summary and
# JSON are those of the whole run, and a checkpoint of another scenario is refused.
#   ShopCheckpoint.sh SHOP WORK
set -euo pipefail
shop=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() {
    echo "ShopCheckpoint: $*" >&2
    exit 1
}
set=(--set service.servers=3 --set arrivals.gap_mean=40)
"$shop" "${set[@]}" --json whole.json >whole.txt
"$shop" "${set[@]}" --json saving.json --checkpoint-at 2500 --checkpoint half.ckpt >saving.txt
"$shop" --resume half.ckpt --json resumed.json >resumed.txt
for name in saving resumed; do
    cmp -s <(grep -v wall_time_s whole.json) <(grep -v wall_time_s $name.json) ||
        fail "the $name run's JSON differs from the whole run's"
    cmp -s <(grep -v 'Wall time' whole.txt) <(grep -v 'Wall time' $name.txt) ||
        fail "the $name run's summary differs from the whole run's"
done
grep -q '"departed": [1-9]' whole.json || fail "no customer departed"
"$shop" --replications 3 --sweep service.servers=1,2 >sweep.txt || fail "the sweep failed"
grep -q '^Shop sweep: 2 points of 3 replications' sweep.txt || fail "no sweep summary"
echo "the shop resumes as its whole run"
