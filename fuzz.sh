#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer in fuzz-build/, and runs one of them for SECONDS seconds.
#   ./fuzz.sh TARGET SECONDS [libFuzzer options...]
# The corpus grows in fuzz-build/corpus/TARGET; it starts from the seeds that the target's
# seed program writes (fuzz-build/seeds/TARGET) and from fuzz/seeds/TARGET if present, with
# fuzz/TARGET.dict as dictionary if present.  Crashes, leaks and timeouts are written to
# fuzz-build/artifacts/TARGET/ and make the script fail.
set -euo pipefail
cd "$(dirname "$0")"
if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2

. tools/packages.sh
rendova_ensure_packages clang libclang-rt-14-dev

build=fuzz-build
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Listed once: grep -q on a live pipe would end ninja early, which pipefail counts as failure.
targets=$(ninja -C "$build" -t targets all)
if ! grep -q "^fuzz_$target:" <<<"$targets"; then
    echo "No fuzz target '$target'. Targets:" >&2
    sed -n 's/^fuzz_\([a-z_]*\): phony$/  \1/p' <<<"$targets" | grep -v -e '_seeds$' >&2 || true
    exit 2
fi
cmake --build "$build" --target "fuzz_$target"

corpus=$build/corpus/$target
seeds=$build/seeds/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$seeds" "$artifacts"
inputs=("$corpus" "$seeds")
if grep -q "^fuzz_${target}_seeds:" <<<"$targets"; then
    cmake --build "$build" --target "fuzz_${target}_seeds"
    "$build/bin/${target}_seeds" "$seeds"
fi
[ -d "fuzz/seeds/$target" ] && inputs+=("fuzz/seeds/$target")
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$artifacts/")
[ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
exec "$build/bin/$target" "${options[@]}" "$@" "${inputs[@]}"
