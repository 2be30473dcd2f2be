#!/usr/bin/env bash
# Sets up, builds and starts Orvo Agent with the local backend stand-in.
# With a display (and a system tray) the desktop window opens; without one the front end is
# served on http://127.0.0.1:1420 for a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

mkdir -p .orvo-dev
echo "run: starting the backend stand-in on http://127.0.0.1:54321"
npx tsx devserver/src/main.ts --port 54321 > .orvo-dev/devserver.log 2>&1 &
devserver=$!
cleanup() { kill "$devserver" 2>/dev/null || true; [ -n "${preview:-}" ] && kill "$preview" 2>/dev/null || true; }
trap cleanup EXIT INT TERM
for _ in $(seq 1 100); do
  curl -s -o /dev/null http://127.0.0.1:54321/ && break
  kill -0 "$devserver" 2>/dev/null || { cat .orvo-dev/devserver.log; exit 1; }
  sleep 0.2
done
echo "run: sign-in codes appear in .orvo-dev/devserver.log"

# Built after the stand-in's first start, so the front end carries its anon key.
scripts/build.sh --no-tests

if [ -n "${DISPLAY:-}" ] && build/host/orvo-agent "$@"; then
  exit 0
fi
echo
echo "run: no desktop (display and system tray) here; serving the front end instead."
echo "run: open http://127.0.0.1:1420 in a browser (PC control needs the desktop program)."
npm run preview -w ui --silent &
preview=$!
wait "$preview"
