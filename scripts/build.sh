#!/usr/bin/env bash
# Configures (the first time) and builds the tree into build/ (BUILD_DIR overrides): the targets
# given, or every target.
#   build.sh [target...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# Ninja checks an up-to-date tree in well under a second; make takes many seconds over the
# console's chain of libraries, on every start of scripts/run.sh.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
