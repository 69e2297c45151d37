#!/usr/bin/env bash
# Installs what is needed, builds the release tree and starts Quillmap.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
. "$root/scripts/automoc_stamps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQLM_BUILD_TESTS=OFF -DQLM_BUILD_BENCH=OFF >/dev/null
refresh_automoc_stamps "$root/build/release"
cmake --build "$root/build/release" --target quillmap qlmstart
# Started as the desktop entry starts it: qlmstart sets the allocator's large pages first.
exec "$root/build/release/qlmstart" "$root/build/release/quillmap" "$@"
