#!/usr/bin/env bash
# Sets up, builds what changed and starts Orvo Agent with the local backend stand-in.
# With a display (and a system tray) the desktop window opens; without one the front end is
# served on http://127.0.0.1:1420 for a browser. The stand-in ends with the program, and
# Ctrl+C (or SIGTERM) to this command ends the window too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

PORT=54321
LOG=.orvo-dev/devserver.log
mkdir -p .orvo-dev

# A stand-in left over from another run would answer in our place with another database; say
# who holds the port instead of failing unseen later.
if holder=$(ss -Hltnp "sport = :$PORT" 2>/dev/null) && [ -n "$holder" ]; then
  who=$(grep -o 'users:(([^)]*))' <<<"$holder" | head -n 1 || true)
  echo "run: port $PORT is already in use${who:+ by $who}." >&2
  echo "run: stop that program (or an earlier 'scripts/run.sh') and try again." >&2
  exit 1
fi

echo "run: starting the backend stand-in on http://127.0.0.1:$PORT (log: $LOG)"
printf '\n== %s run.sh start\n' "$(date -u +%FT%TZ)" >>"$LOG"
# Own process group, so the stand-in and every child npx/tsx starts end together.
setsid npx tsx devserver/src/main.ts --port "$PORT" >>"$LOG" 2>&1 &
devserver=$!
app=""
preview=""

stop_group() { # pid: end a process group started by this script, then wait for it
  [ -n "$1" ] || return 0
  kill -TERM -- "-$1" 2>/dev/null || kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL -- "-$1" 2>/dev/null || true
}
cleanup() {
  trap - EXIT INT TERM
  # The window first (SIGTERM quits it through its orderly path), then what served it.
  if [ -n "$app" ]; then
    kill -TERM "$app" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  fi
  stop_group "$preview"
  stop_group "$devserver"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The front end carries the stand-in's anon key, which its first start writes; once that exists
# the build (only what changed) runs while the stand-in starts.
built=0
if [ -f .orvo-dev/deployment.local.json ]; then
  scripts/build.sh --no-tests
  built=1
fi
for _ in $(seq 1 150); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break
  if ! kill -0 "$devserver" 2>/dev/null; then
    echo "run: the stand-in did not start; the end of $LOG:" >&2
    tail -n 20 "$LOG" >&2
    exit 1
  fi
  sleep 0.2
done
echo "run: sign-in codes appear in $LOG"
[ "$built" = 1 ] || scripts/build.sh --no-tests

if [ -n "${DISPLAY:-}" ]; then
  build/host/orvo-agent "$@" &
  app=$!
  rc=0
  wait "$app" || rc=$?
  app=""
  [ "$rc" = 0 ] && exit 0
  # 130/143: this command was interrupted while waiting; the traps have run.
fi
echo
echo "run: no desktop (display and system tray) here; serving the front end instead."
echo "run: open http://127.0.0.1:1420 in a browser (PC control needs the desktop program)."
setsid npm run preview -w ui --silent &
preview=$!
wait "$preview"
