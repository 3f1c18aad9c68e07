#!/usr/bin/env bash
# Builds everything and runs every test with CTest.
#   ./test.sh             Release build in build/
#   ./test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
#   ./test.sh --tsan      ThreadSanitizer build in build-tsan/ of the tests that start threads
#                         (CTest label "threads"), and only those
# Every fuzz target of fuzz/ is compiled too (not linked nor run: ./fuzz.sh does that), with
# clang++ when it is installed, so that none falls behind the code it fuzzes.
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
if [ "$build" != build-tsan ]; then
    fuzz_sources=(fuzz/*.cpp)
    if command -v clang++ >/dev/null 2>&1; then
        printf '%s\n' "${fuzz_sources[@]}" |
            xargs -P "$(nproc)" -n 1 clang++ -std=c++20 -fsyntax-only -Wall -Wextra -I.
        echo "Fuzz targets: ${#fuzz_sources[@]} sources compile with clang++"
    else
        echo "Fuzz targets: not compiled, no clang++ here (./fuzz.sh installs it)"
    fi
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${select[@]}"
