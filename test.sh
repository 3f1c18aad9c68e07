#!/usr/bin/env bash
# Builds everything and runs every test with CTest.
#   ./test.sh             Release build in build/
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
#   ./test.sh --tsan      ThreadSanitizer build in build-tsan/ of the tests that start threads
#                         (CTest label "threads"), and only those
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
rendova_ensure_packages

build=build
flags=(-DCMAKE_BUILD_TYPE=Release)
targets=()
select=()
case "${1:-}" in
--sanitize)
    build=build-sanitize
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRENDOVA_SANITIZE=ON -DRENDOVA_BENCH=OFF)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
    ;;
--tsan)
    build=build-tsan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRENDOVA_TSAN=ON -DRENDOVA_BENCH=OFF)
    targets=(--target thread_tests)
    select=(-L threads)
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"
    ;;
esac
export QT_QPA_PLATFORM=offscreen

cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${select[@]}"
