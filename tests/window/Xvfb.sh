#!/usr/bin/env bash
# Runs the windows' screenshot program on a virtual X server of its own (Xvfb, through
# xvfb-run on a free display), so that the windows are real X windows and the screenshots
# come from the server's screen.
# Usage: Xvfb.sh PATH/TO/window_screens DIR
set -u
command -v xvfb-run >/dev/null || { echo "no xvfb-run here (tools/packages.sh installs xvfb)"; exit 1; }
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
    xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" \
    env QT_QPA_PLATFORM=xcb "$1" "$2" 2>&1
