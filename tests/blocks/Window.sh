#!/usr/bin/env bash
# rendova-flow --window: the window every model gets, for a block model read from its file.
# Its usage, a bad model refused in one line (exit 2), no display said in one line (exit 1),
# and on a virtual X server of its own (Xvfb) the window staying open until it is closed.
# Usage: Window.sh RENDOVA_FLOW SOURCE_DIR WORK_DIR
. "$(dirname "$0")/Common.sh"
model=$source/examples/blocks/mm3.toml
"$flow" --window "$model" --help | grep -q '^Opens the window of the M/M/3 queue model' ||
    fail "--window --help says otherwise"
printf '[model]\ntitle = "t"\n[a]\nkind = "sourc"\n' >bad.toml
status=0
"$flow" --window bad.toml 2>bad.err || status=$?
[ $status = 2 ] && grep -q "^rendova-flow: bad.toml:4:8: block 'a': unknown kind 'sourc'" bad.err ||
    fail "a bad model's window: exit status $status, $(cat bad.err)"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$flow" --window "$model" 2>none.err || status=$?
[ $status = 1 ] && [ "$(cat none.err)" = "rendova-flow: no display here, the window cannot open (rendova-flow runs the model without one)" ] ||
    fail "without a display: exit status $status, $(cat none.err)"
command -v xvfb-run >/dev/null || fail "no xvfb-run here (tools/packages.sh installs xvfb)"
export flow model
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
    xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" env QT_QPA_PLATFORM=xcb bash -c '
        "$flow" --window "$model" --set desk.capacity=4 &
        pid=$!
        sleep 2
        kill -0 $pid 2>/dev/null || { echo "the window did not stay open"; exit 1; }
        kill $pid
        wait $pid 2>/dev/null
        exit 0
    ' 2>&1 || fail "the window on the X server"
echo "rendova-flow opens a block model's window"
