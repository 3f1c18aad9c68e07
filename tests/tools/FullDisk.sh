#!/usr/bin/env bash
# rendova-batch --report on a disk that fills up (a tmpfs of 128 KB: the summary fits, its
# first chart does not): exit status 1 with the file and the system's cause, and nothing
# cut short under its final name; and a table that fills it leaves none of the run's outputs.  Skipped (exit status 77) where no tmpfs can be mounted.
# Usage: FullDisk.sh PATH/TO/rendova-batch WORK_DIR
set -u
batch=$1 work=$2
disk=$work/disk
umount "$disk" 2>/dev/null
rm -rf "$work"
mkdir -p "$disk"
if ! mount -t tmpfs -o size=128k rendova-test "$disk" 2>/dev/null; then
    echo "no tmpfs can be mounted here: skipped"
    exit 77
fi
trap 'umount "$disk"' EXIT
ok=1
fail() { echo "$*"; ok=0; }
status=0
QT_QPA_PLATFORM=offscreen "$batch" --replications 3 --report "$disk/report" >"$work/out" \
    2>"$work/err" || status=$?
[ $status = 1 ] || fail "exit status $status"
grep -q "^rendova-report: cannot write '$disk/report/busy.svg': No space left on device$" \
    "$work/err" || fail "the error names no file and cause: $(cat "$work/err")"
# The report is one set with the run's other outputs: none of it appears, not even its
# folder, and no temporary is left.
[ -e "$disk/report" ] && fail "the report's folder was made though the report failed"
[ -z "$(ls -A "$disk")" ] || fail "the failed report left $(ls -A "$disk")"
# A run's outputs as one set: the table fills the disk, so neither it nor the JSON, written
# fine, reaches its name, and no temporary is left; an earlier JSON stays as it was.
echo earlier >"$disk/run.json"
status=0
"$batch" --replications 50 --seeding per-replication --csv "$disk/run.csv" \
    --json "$disk/run.json" >"$work/out" 2>"$work/err" || status=$?
[ $status = 1 ] || fail "a table on a full disk: exit status $status"
[ "$(cat "$work/err")" = "rendova-batch: cannot write '$disk/run.csv' for --csv: No space left on device" ] ||
    fail "a table on a full disk: $(cat "$work/err")"
[ -s "$work/out" ] && fail "a table on a full disk printed a summary"
[ "$(cat "$disk/run.json")" = earlier ] || fail "a table on a full disk changed the earlier JSON"
left=$(ls -A "$disk" | grep -v -e '^run.json$')
[ -z "$left" ] || fail "a table on a full disk left $left"

[ $ok = 1 ] && echo "a full disk leaves no file cut short"
[ $ok = 1 ]
