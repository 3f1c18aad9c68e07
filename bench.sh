#!/usr/bin/env bash
# Builds in Release and runs every benchmark; extra arguments go to each benchmark binary
# (for example --benchmark_format=json or --benchmark_filter=Kernel).  Installs the peers
# that bench_peers measures against (SystemC, ns-3) besides what the build needs.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
rendova_ensure_packages "${rendova_bench_packages[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
status=0
for b in build/bin/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")" >&2
    "$b" "$@" || status=$?
done
exit $status
