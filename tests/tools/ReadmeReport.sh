#!/usr/bin/env bash
# Runs the README's report example as written, without a display, in a fresh directory, and
# checks that it writes the page and every chart the README names, as SVG and PNG, and
# says where.
# Usage: ReadmeReport.sh PATH/TO/rendova-batch
set -u
b=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$b" --replications 20 --report report >out 2>err
status=$?
[ $status = 0 ] || { echo "exit status $status"; cat err; exit 1; }
[ "$(cat err)" = "rendova-batch: the report is in 'report/index.html'" ] ||
    { echo "standard error is not where the report went:"; cat err; exit 1; }
missing=0
for f in index.html busy.svg busy.png time-in-depot.svg time-in-depot.png pit-wait.svg \
    pit-wait.png over-the-day.svg over-the-day.png; do
    [ -s "report/$f" ] || { echo "missing: report/$f"; missing=1; }
done
[ $missing = 0 ] && echo "report complete"
