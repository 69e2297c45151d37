#!/usr/bin/env bash
# Installs what is needed, builds every test under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them all. Tests run offscreen with HOME pointed at a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/build_env.sh"
build="$root/build/asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DQLM_SANITIZE=ON -DQLM_BUILD_TESTS=ON -DQLM_BUILD_BENCH=ON >/dev/null
refresh_automoc_stamps "$build"
cmake --build "$build" -j "$jobs"
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$jobs" "$@"
