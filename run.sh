#!/usr/bin/env bash
# Builds in Release and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
rendova_ensure_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/bin/rendova ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "No display here: the window cannot open. For a headless day use build/bin/rendova-batch (see README)." >&2
        exit 1
    fi
    exec build/bin/rendova "$@"
fi
exec build/bin/rendova-batch "$@"
