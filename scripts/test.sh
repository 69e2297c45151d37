#!/usr/bin/env bash
# Installs what is needed, builds every test under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them all. Tests run offscreen with HOME pointed at a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
. "$root/scripts/automoc_stamps.sh"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Several checkouts of the tree share one compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# QLM_JOBS limits the build and test parallelism (default: all cores).
jobs="${QLM_JOBS:-$(nproc)}"
build="$root/build/asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DQLM_SANITIZE=ON -DQLM_BUILD_TESTS=ON -DQLM_BUILD_BENCH=ON >/dev/null
refresh_automoc_stamps "$build"
cmake --build "$build" -j "$jobs"
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$jobs" "$@"
