#!/usr/bin/env bash
# Builds the fuzz targets of the readers with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for a bounded time, starting from its
# seed corpus. New inputs go to build/fuzz/corpus/<target>; a crash leaves its input in
# build/fuzz/crashes/<target> (copy it to tests/fuzz/reproducers/<target> once it is fixed).
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default 60 seconds each, every target)
# QLM_FUZZ_JOBS runs that many fuzzing processes per target (default 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(container tablefile adrtext settings netnotify delimited vcard)
fi
. "$root/scripts/build_env.sh"
if ! command -v clang++ >/dev/null; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang
fi
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DQLM_FUZZ=ON -DQLM_BUILD_TESTS=OFF -DQLM_BUILD_BENCH=OFF >/dev/null
refresh_automoc_stamps "$build"
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"
# The fuzzers keep away from the real home folder: each sets up a temporary one of its own.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=0
fuzz_jobs="${QLM_FUZZ_JOBS:-1}"
parallel=()
if [ "$fuzz_jobs" -gt 1 ]; then
    parallel=(-jobs="$fuzz_jobs" -workers="$fuzz_jobs")
fi
cd "$build" # parallel jobs write their fuzz-N.log here
failed=()
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    crashes="$build/crashes/$t"
    mkdir -p "$corpus" "$crashes"
    echo "== fuzz_$t for ${seconds}s"
    if ! "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=1048576 \
        -timeout=30 "${parallel[@]}" -artifact_prefix="$crashes/" -print_final_stats=1 \
        "$corpus" "$root/tests/fuzz/corpus/$t" "$root/tests/fuzz/reproducers/$t"; then
        failed+=("$t")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "findings in: ${failed[*]} (inputs in $build/crashes)" >&2
    exit 1
fi
