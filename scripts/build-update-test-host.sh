#!/usr/bin/env bash
# Builds a copy of the desktop program for the update tests: it trusts a throwaway update key
# (made once in build/update-test/keys) and looks for releases on a local stand-in at port 54329.
# Reuses the front end in ui/dist that scripts/build.sh built (ORVO_UI_DIST may name another
# built front end); only the program itself is built.
# Usage: scripts/build-update-test-host.sh   (prints the program's path on the last line)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
KEYS=$ROOT/build/update-test/keys
OUT=$ROOT/build/host-update-test
BACKEND=http://127.0.0.1:54329
UI_DIST=${ORVO_UI_DIST:-$ROOT/ui/dist}

command -v minisign >/dev/null || { echo "minisign is not installed" >&2; exit 1; }
[ -f "$UI_DIST/index.html" ] || { echo "$UI_DIST is missing: run scripts/build.sh first" >&2; exit 1; }

mkdir -p "$KEYS"
if [ ! -s "$KEYS/update.pub" ] || [ ! -s "$KEYS/update.key" ]; then
  # No password (-W): the key only ever signs test releases.
  minisign -G -f -W -p "$KEYS/update.pub" -s "$KEYS/update.key" >/dev/null
fi
pub=$(base64 -w0 "$KEYS/update.pub")

# Exported so that a configure step that the build itself triggers sees the same values.
export ORVO_DEPLOYMENT_OVERRIDE="{\"backendUrl\":\"$BACKEND\",\"updatePublicKey\":\"$pub\"}"
cmake -S host -B "$OUT" -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF \
  -DORVO_UI_DIST="$UI_DIST" >/dev/null
cmake --build "$OUT" --target orvo-agent -j"$(nproc)" >"$OUT/build.log" 2>&1 || {
  tail -n 40 "$OUT/build.log" >&2
  exit 1
}
echo "$OUT/orvo-agent"
