#!/usr/bin/env bash
# Runs a command shown in the README, from the project root, and checks that every line it
# prints (the wall time aside, which differs from run to run) stands in the README as a
# line of its own (in an indented code block), so the README shows real output.
# Usage: ReadmeOutput.sh README.md COMMAND [ARGUMENT...]
set -u
readme=$1
shift
cd "$(dirname "$readme")" || exit 2
shown=$(sed 's/^    //' "$readme")
out=$("$@" 2>&1)
status=$?
missing=0
lines=0
while IFS= read -r line; do
    case $line in "Wall time: "*) continue ;; esac
    lines=$((lines + 1))
    if ! grep -Fxq -- "$line" <<<"$shown"; then
        echo "not in the README: $line"
        missing=$((missing + 1))
    fi
done <<<"$out"
[ $missing = 0 ] && echo "all $lines lines in the README (exit status $status)"
[ $missing = 0 ]
