#!/usr/bin/env bash
# rendova-netcheck --draw makes a valid SVG picture (xmllint) that names every transition
# of the net, and refuses what it cannot draw.
# Usage: DrawNet.sh PATH/TO/rendova-netcheck NETFILE WORK_DIR
set -u
check=$1 net=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
ok=1
"$check" --draw "$work/net.svg" "$net" || ok=0
[ -f "$work/net.svg" ] && [ ! -e "$work/net.svg.part" ] || { echo "no picture"; ok=0; }
xmllint --noout "$work/net.svg" || { echo "not valid XML"; ok=0; }
grep -q '<svg ' "$work/net.svg" || { echo "not an SVG picture"; ok=0; }
transitions=$(sed -n 3p "$net" | cut -d';' -f1)
for ((t = 1; t <= transitions; ++t)); do
    grep -q ">T$t [SD]T" "$work/net.svg" || { echo "transition $t is not named"; ok=0; }
done
grep -q ">T$((transitions + 1)) " "$work/net.svg" && { echo "a transition too many"; ok=0; }
"$check" --draw "$work/net.nosuchformat" "$net" 2>/dev/null && { echo "drew an unknown format"; ok=0; }
"$check" --draw "$work/two.svg" "$net" "$net" 2>/dev/null; [ $? = 2 ] || { echo "drew two nets"; ok=0; }
[ $ok = 1 ] && echo "a valid picture naming all $transitions transitions"
[ $ok = 1 ]
