#!/usr/bin/env bash
# Sets up, builds what changed and starts Orvo Agent with the local backend stand-in.
# With a display the desktop window opens; without one the front end is served on
# http://127.0.0.1:1420 for a browser. The stand-in ends with the program, and Ctrl+C (or SIGTERM)
# to this command ends the window too.
# The programs' own chatter (the web engine's, D-Bus, graphics, mDNS, page console) goes to logs in
# the data folder; this command says what it does, the program's error if it fails, and in one
# line when and why it ends.
# Exit status: 0 once the program is quit; 3 when Orvo Agent was already running (its window is
# brought forward instead); the program's own status when it fails; 130/143 when interrupted.
# ORVO_RUN_PORT and ORVO_RUN_DATA give the stand-in another port and data folder (for tests run
# beside a developer's own run); the front end still looks for the backend the build gave it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

PORT=${ORVO_RUN_PORT:-54321}
DATA=${ORVO_RUN_DATA:-.orvo-dev}
LOG=$DATA/devserver.log
HOST_LOG=$DATA/host.log
ALREADY_RUNNING=3
mkdir -p "$DATA"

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
# Own process group, so the stand-in and every child it starts end together. tsx itself, not
# through npx, which would spend a second finding it.
setsid node_modules/.bin/tsx devserver/src/main.ts --port "$PORT" --data "$DATA" >>"$LOG" 2>&1 &
devserver=$!
app=""
preview=""
ending="" # the last line this command prints

stop_group() { # pid: end a process group started by this script, then wait for it
  [ -n "$1" ] || return 0
  kill -TERM -- "-$1" 2>/dev/null || kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL -- "-$1" 2>/dev/null || true
}
cleanup() {
  local rc=$?
  trap - EXIT INT TERM
  # The window first (SIGTERM quits it through its orderly path), then what served it.
  if [ -n "$app" ]; then
    kill -TERM "$app" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  fi
  stop_group "$preview"
  stop_group "$devserver"
  [ -z "$ending" ] && [ "$rc" != 0 ] && ending="run: stopped (exit status $rc); the stand-in is stopped."
  [ -z "$ending" ] || echo "$ending"
}
trap cleanup EXIT
trap 'ending="run: interrupted; Orvo Agent and the stand-in are stopped."; exit 130' INT
trap 'ending="run: asked to end (SIGTERM); Orvo Agent and the stand-in are stopped."; exit 143' TERM

# The front end carries the stand-in's anon key, which its first start writes into .orvo-dev;
# once that exists (or this stand-in keeps its data elsewhere) the build (only what changed) runs
# while the stand-in starts.
built=0
if [ -f .orvo-dev/deployment.local.json ] || [ "$(realpath -m "$DATA")" != "$(realpath -m .orvo-dev)" ]; then
  scripts/build.sh --no-tests
  built=1
fi
for _ in $(seq 1 300); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break
  if ! kill -0 "$devserver" 2>/dev/null; then
    echo "run: the stand-in did not start; the end of $LOG:" >&2
    tail -n 20 "$LOG" >&2
    devserver=""
    exit 1
  fi
  sleep 0.1
done
echo "run: sign-in codes appear in $LOG"
[ "$built" = 1 ] || scripts/build.sh --no-tests

# What the program says on its error stream that is not about it: the web engine's GPU, D-Bus and
# network-discovery chatter, its graphics report at start, fonts, and the page's own console.
NOISE='dbus|d-bus|org\.freedesktop|gpu|gles|egl|glx|mesa|vaapi|libva|viz|vulkan|dri[0-9 ]|mdns|multicast'
NOISE+='|resizeobserver|^js: |fontconfig|qt\.qpa|xdg_runtime_dir|sandbox_|sandboxing disabled|kwallet'
NOISE+='|^qt\.webenginecontext|^(gl type|surface |qsg |using |init parameters)|^  \*  |^[[:space:]]*$'
# Said by this command already.
NOISE+="|the web view's sandbox is off"

# The program's own lines from this start (from byte $1 of its log), without the chatter.
own_lines() {
  tail -c +"$(($1 + 1))" "$HOST_LOG" | grep -aviE "$NOISE" || true
}

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
    echo "run: running as root, so the web view runs without its sandbox."
  fi
  printf '\n== %s run.sh start\n' "$(date -u +%FT%TZ)" >>"$HOST_LOG"
  from=$(stat -c %s "$HOST_LOG")
  echo "run: starting Orvo Agent (log: $HOST_LOG)"
  build/host/orvo-agent "$@" >>"$HOST_LOG" 2>&1 &
  app=$!
  # Whichever ends first: the program, or the stand-in under it.
  rc=0
  ended=""
  wait -n -p ended "$app" "$devserver" || rc=$?
  if [ "$ended" != "$app" ]; then
    ending="run: the stand-in ended (see $LOG), so Orvo Agent is stopped."
    devserver=""
    exit 1
  fi
  app=""
  if [ "$rc" = 0 ] && said=$(own_lines "$from" | grep -m1 "^Orvo Agent is already running"); then
    forward="its window is brought forward"
    [[ "$said" == *"brought forward"* ]] || forward="it stays as it is (a start with --hidden)"
    ending="run: Orvo Agent is already running (perhaps started at login): $forward and this start ends; that copy does not use this stand-in, so quit it from its tray icon to start afresh."
    exit "$ALREADY_RUNNING"
  fi
  if [ "$rc" = 0 ]; then
    ending="run: Orvo Agent was quit; the stand-in is stopped."
    exit 0
  fi
  echo "run: Orvo Agent ended with an error (exit status $rc):" >&2
  lines=$(own_lines "$from" | tail -n 12)
  [ -n "$lines" ] || lines=$(tail -c +"$((from + 1))" "$HOST_LOG" | tail -n 12)
  sed 's/^/  /' <<<"$lines" >&2
  ending="run: the stand-in is stopped; the whole output is in $HOST_LOG."
  exit "$rc"
fi
echo
echo "run: no desktop (no display) here; serving the front end instead."
echo "run: open http://127.0.0.1:1420 in a browser (PC control needs the desktop program)."
setsid npm run preview -w ui --silent &
preview=$!
wait "$preview" || true
preview=""
ending="run: the front end's server ended; the stand-in is stopped."
