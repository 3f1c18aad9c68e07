#!/usr/bin/env bash
# The repair shop as a net gives the C++ manager's runs: the trace, the table and the
# summary of three standard days and of three days of a changed depot, compared by digest
# (the summary without its wall time, and without the key that says which manager ran);
# a net-driven run saved at noon of its first day and resumed gives the uninterrupted
# run's table and summary, and the rest of its trace; the depot installed elsewhere
# (cmake --install --component depot) finds its net there; and a run whose installed net
# was changed to give records no run of the depot can give fails with the rule, and no
# output replaces that net.
# Usage: RepairShopNet.sh PATH/TO/rendova-batch BUILD_DIR WORK_DIR
set -u
b=$1 build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
net="--set repair_shop.behaviour=net"
ok=1

# What rendova-batch ARGS... writes, with the summary's wall time and behaviour key left out.
digest() {
    "$b" "$@" 2>&1 | grep -v '^Wall time' |
        sed -e '/^Scenario: repair_shop.behaviour = "net"$/d' -e 's/, repair_shop.behaviour = "net"//' |
        sha256sum | cut -d' ' -f1
}

for scenario in "" "--set pits.count=6 --set moves.leg_s=25 --set table.shift_s=7"; do
    for output in "--trace -" "--csv -" ""; do
        # shellcheck disable=SC2086 # the words are options
        code=$(digest --days 1 --replications 3 $scenario $output)
        # shellcheck disable=SC2086
        byNet=$(digest --days 1 --replications 3 $scenario $output $net)
        echo "${scenario:-standard day} ${output:-summary}: $code $byNet"
        [ "$code" = "$byNet" ] || { echo "  the net differs from the C++ manager"; ok=0; }
    done
done

# shellcheck disable=SC2086
"$b" --days 3 $net --csv full.csv --trace full.trace >full.txt || ok=0
# shellcheck disable=SC2086
"$b" --days 3 $net --checkpoint-at 43200 --checkpoint noon.ckpt >/dev/null || ok=0
"$b" --resume noon.ckpt --csv rest.csv --trace rest.trace >rest.txt || ok=0
cmp -s full.csv rest.csv || { echo "the resumed table differs"; ok=0; }
diff <(grep -v '^Wall time' full.txt) <(grep -v '^Wall time' rest.txt) >/dev/null ||
    { echo "the resumed summary differs"; ok=0; }
cmp -s <(awk -F, 'NR > 1 && $1 > 432000000' full.trace) <(tail -n +2 rest.trace) ||
    { echo "the resumed trace differs"; ok=0; }
grep -q '^Scenario: repair_shop.behaviour = "net"$' rest.txt ||
    { echo "the resumed run does not say that the net ran"; ok=0; }

cmake --install "$build" --prefix "$work/installed" --component depot >/dev/null || ok=0
mv "$work/installed" "$work/prefix"
# shellcheck disable=SC2086
[ "$("$work/prefix/bin/rendova-batch" --days 1 $net --csv - | sha256sum)" = \
    "$("$b" --days 1 --csv - | sha256sum)" ] || { echo "the installed depot's net run differs"; ok=0; }

# An installed net changed to answer without a pit: the run fails with the rule its record
# breaks, instead of writing shards that merge would refuse.
net_file=$work/prefix/share/rendova/nets/repair-shop.net
sed -i 's/^ask for a pit;2;Request;AgentServisnychJam;CodeAssignPit;-;Exec;-;-/ask for a pit;19;Program;OnExitTrack;-;-;Exec;-;-/' "$net_file"
status=0
# shellcheck disable=SC2086
"$work/prefix/bin/rendova-batch" $net --replications 2 --jobs 1 --shard 1/1 --json pitless.json \
    >/dev/null 2>pitless.err || status=$?
[ $status = 1 ] && [ "$(cat pitless.err)" = "rendova-batch: replication 1 failed: its record breaks a rule: pit_wait_count is not between the departures and the arrivals" ] &&
    [ ! -e pitless.json ] || { echo "a net without a pit: exit status $status, $(cat pitless.err)"; ok=0; }

# No output may replace the installed net, through any spelling of its name.
before=$(sha256sum <"$net_file")
status=0
"$work/prefix/bin/rendova-batch" --json "$work/prefix/share/rendova/../rendova/nets/repair-shop.net" \
    >/dev/null 2>replace.err || status=$?
[ $status = 2 ] && [ "$(sha256sum <"$net_file")" = "$before" ] &&
    [ "$(cat replace.err)" = "rendova-batch: --json would replace the installed net '$net_file'" ] ||
    { echo "an output naming the installed net: exit status $status, $(cat replace.err)"; ok=0; }

[ $ok = 1 ] && echo "the net-driven repair shop gives the C++ manager's runs"
[ $ok = 1 ]
