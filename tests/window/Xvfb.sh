#!/usr/bin/env bash
# Runs the windows' screenshot program on a virtual X server of its own (Xvfb, through
# xvfb-run on a free display), so that the windows are real X windows and the screenshots
# come from the server's screen; then the programs themselves, rendova and rendova
# --model-window, each shown on the server and its screen judged from another process.
# Usage: Xvfb.sh PATH/TO/window_screens PATH/TO/rendova DIR
set -u
command -v xvfb-run >/dev/null || { echo "no xvfb-run here (tools/packages.sh installs xvfb)"; exit 1; }
screens=$1 rendova=$2 dir=$3
export screens rendova dir
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
    xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" env QT_QPA_PLATFORM=xcb bash -c '
        "$screens" "$dir" || exit 1
        for program in window model-window; do
            args=()
            [ $program = model-window ] && args=(--model-window)
            "$rendova" "${args[@]}" &
            pid=$!
            sleep 2
            kill -0 $pid 2>/dev/null || { echo "rendova ${args[*]} did not stay open"; exit 1; }
            "$screens" "$dir" "rendova-$program" || { kill $pid; exit 1; }
            kill $pid
            wait $pid 2>/dev/null
        done
        echo "both programs open on the X server"
    ' 2>&1
