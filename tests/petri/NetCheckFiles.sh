#!/usr/bin/env bash
# rendova-netcheck and the files it is given: a net file that is not a regular file is
# refused unread, without waiting; a picture is written whole to a file, in place to a
# character device or a pipe, and never renamed over either; a failed write says why.
# Usage: NetCheckFiles.sh PATH/TO/rendova-netcheck NETFILE WORK_DIR
set -u
check=$1 net=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
ok=1
fail() { echo "$*"; ok=0; }
mkfifo in.fifo out.svg

# Inputs: each refused at once, exit status 1, one line naming it.
for input in in.fifo /dev/zero .; do
    for args in "$input" "--draw picture.svg $input"; do
        status=0
        # shellcheck disable=SC2086
        timeout 20 "$check" $args >out 2>err || status=$?
        cause="not a regular file (a FIFO, a device or a socket)"
        [ "$input" = . ] && cause="Is a directory"
        [ $status = 1 ] && [ "$(cat err)" = "rendova-netcheck: $input: $cause" ] ||
            fail "rendova-netcheck $args: exit status $status, $(cat err)"
    done
done
[ -e picture.svg ] && fail "a refused input left a picture"

# Outputs written in place: a character device, a pipe with a reader.
"$check" --draw /dev/null "$net" >/dev/null || fail "--draw /dev/null failed"
[ -c /dev/null ] || fail "/dev/null is no longer a device"
cat out.svg >from-fifo.svg &
reader=$!
timeout 20 "$check" --draw out.svg "$net" >/dev/null || fail "--draw to a FIFO failed"
wait $reader
[ -p out.svg ] || fail "the FIFO was replaced"
grep -q '</svg>' from-fifo.svg || fail "the FIFO's reader got no whole picture"
# A FIFO that no process reads is refused at once instead of waiting for a reader.
status=0
timeout 20 "$check" --draw out.svg "$net" >/dev/null 2>err || status=$?
[ $status = 1 ] && [ "$(cat err)" = "rendova-netcheck: Cannot write to out.svg: a FIFO that no process reads" ] ||
    fail "--draw to a FIFO without a reader: exit status $status, $(cat err)"
"$check" --draw /dev/stdout "$net" | grep -q '</svg>' || fail "--draw /dev/stdout gave no picture"

# A failed write names the file and the cause and leaves nothing; a failed draw leaves an
# earlier picture as it was.
if [ -c /dev/full ]; then
    status=0
    "$check" --draw /dev/full "$net" >/dev/null 2>err || status=$?
    [ $status = 1 ] && grep -q "/dev/full: No space left on device" err ||
        fail "--draw /dev/full: exit status $status, $(cat err)"
fi
status=0
"$check" --draw no-such-folder/net.svg "$net" >/dev/null 2>err || status=$?
[ $status = 1 ] && [ "$(cat err)" = "rendova-netcheck: Cannot create file no-such-folder/net.svg: No such file or directory" ] ||
    fail "--draw into a missing folder: exit status $status, $(cat err)"
cp "$net" same.net
status=0
"$check" --draw ./same.net same.net >/dev/null 2>err || status=$?
[ $status = 2 ] && [ "$(cat err)" = "rendova-netcheck: --draw ./same.net is the net file same.net" ] &&
    cmp -s "$net" same.net || fail "a picture over its own net file: exit status $status, $(cat err)"
echo earlier >kept.png
"$check" --draw kept.png /dev/zero 2>/dev/null && fail "drew /dev/zero"
[ "$(cat kept.png)" = earlier ] && [ -z "$(ls kept.png.part.* 2>/dev/null)" ] ||
    fail "a failed draw changed the earlier picture"

[ $ok = 1 ] && echo "net files refused unread, pictures written in place or whole"
[ $ok = 1 ]
