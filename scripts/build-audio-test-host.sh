#!/usr/bin/env bash
# Builds a copy of the desktop program for the live-audio test and benchmark, for when port 54321
# is taken (a development stand-in): its page policy lets it reach a
# local stand-in at port 54328 (HTTP and the live socket). Reuses the front end in ui/dist that
# scripts/build.sh built (ORVO_UI_DIST may name another built front end); only the program
# itself is built.
# Usage: scripts/build-audio-test-host.sh   (prints the program's path on the last line)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${ORVO_AUDIO_HOST_DIR:-$ROOT/build/host-audio-test}
BACKEND=http://127.0.0.1:54328
UI_DIST=${ORVO_UI_DIST:-$ROOT/ui/dist}

[ -f "$UI_DIST/index.html" ] || { echo "$UI_DIST is missing: run scripts/build.sh first" >&2; exit 1; }
[ -f "$UI_DIST/worklets/mic-pcm.js" ] || { echo "$UI_DIST has no microphone worklet" >&2; exit 1; }

# Exported so that a configure step that the build itself triggers sees the same values.
export ORVO_DEPLOYMENT_OVERRIDE="{\"backendUrl\":\"$BACKEND\",\"liveWsBase\":\"ws://127.0.0.1:54328\"}"
cmake -S host -B "$OUT" -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF \
  -DORVO_UI_DIST="$UI_DIST" >/dev/null
cmake --build "$OUT" --target orvo-agent -j"$(nproc)" >"$OUT/build.log" 2>&1 || {
  tail -n 40 "$OUT/build.log" >&2
  exit 1
}
echo "$OUT/orvo-agent"
