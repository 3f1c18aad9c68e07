#!/usr/bin/env bash
# rendova without a display: --help, a bad call and a plain start each end with one
# answer and their exit status, and none aborts.
# Usage: NoDisplay.sh PATH/TO/rendova
set -u
rendova=$1
ok=1
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$rendova" "$@" >out 2>err; }
status=0; run --help || status=$?
[ $status = 0 ] && grep -q "^Opens the Rendova window" out && [ ! -s err ] ||
    { echo "--help: exit status $status, $(cat err)"; ok=0; }
status=0; run --set pits.count=9 || status=$?
[ $status = 2 ] && [ "$(cat err)" = "rendova: --set pits.count=9: pits.count must be an integer from 1 to 8, got 9" ] ||
    { echo "a bad scenario: exit status $status, $(cat err)"; ok=0; }
status=0; run || status=$?
[ $status = 1 ] && [ "$(wc -l <err)" = 1 ] && grep -q "^rendova: no display here" err ||
    { echo "no arguments: exit status $status, $(cat err)"; ok=0; }
rm -f out err
[ $ok = 1 ] && echo "without a display: help, refusal and one line"
[ $ok = 1 ]
