#!/usr/bin/env bash
# rendova-batch --report on a disk that fills up (a tmpfs of 128 KB: the summary fits, its
# first chart does not): exit status 1 with the file and the system's cause, and nothing
# cut short under its final name.  Skipped (exit status 77) where no tmpfs can be mounted.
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
[ -e "$disk/report/index.html" ] && fail "the page was written without its charts"
for f in "$disk"/report/*; do
    case $f in
    *.part) fail "left $f" ;;
    *.svg) xmllint --noout "$f" 2>/dev/null || fail "$f is cut short" ;;
    *.png) [ "$(tail -c 8 "$f" | od -An -c | tr -d ' ')" = 'IEND256B`202' ] || fail "$f is cut short" ;;
    esac
done
[ $ok = 1 ] && echo "a full disk leaves no file cut short"
[ $ok = 1 ]
