#!/usr/bin/env bash
# The speech job: a second, small build with the desktop's voice on (-DDV_SPEECH=ON) in its own
# folder (SPEECH_BUILD_DIR, default build-speech/) that builds the voice's test and the gallery (its
# speaking side), and runs only that test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SPEECH_BUILD_DIR:-$root/build-speech}
"$root/scripts/install-speech-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DDV_SPEECH=ON >/dev/null
fi
cmake --build "$build" -j "${SPEECH_JOBS:-$(nproc)}" --target test_messenger_speechd gallery
cd "$build"
ctest --output-on-failure --no-tests=error -R '^messenger_speechd$'
