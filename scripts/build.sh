#!/usr/bin/env bash
# Builds the front end and the desktop host (and the host's tests); only what changed.
# Usage: scripts/build.sh [--no-tests]
#   --no-tests  the program alone (what scripts/run.sh starts); a build configured with its tests
#               keeps them configured.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON
[ "${1:-}" = "--no-tests" ] && tests=OFF

# The front end is rebuilt only when one of its inputs changed: its sources, the workspace's
# packages, or the deployment config as the build would read it (file, local overrides, env).
ui_inputs() {
  find ui config -path ui/dist -prune -o -path ui/node_modules -prune -o -type f -printf '%p %s %T@\n'
  find package-lock.json .orvo-dev/deployment.local.json -maxdepth 0 -printf '%p %s %T@\n' 2>/dev/null || true
  printf 'env %s|%s\n' "${ORVO_DEPLOYMENT:-}" "${ORVO_DEPLOYMENT_OVERRIDE:-}"
  [ -n "${ORVO_DEPLOYMENT:-}" ] && [ -f "$ORVO_DEPLOYMENT" ] && cat "$ORVO_DEPLOYMENT"
  return 0
}
stamp=build/ui-inputs.stamp
mkdir -p build
sum=$(ui_inputs | LC_ALL=C sort | sha256sum | cut -d' ' -f1)
# The stamp also names the build it describes, so a front end built by hand is not mistaken.
built() { stat -c '%.9Y.%s' ui/dist/index.html 2>/dev/null; }
if [ -f ui/dist/index.html ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum $(built)" ]; then
  echo "build: front end unchanged"
else
  rm -f "$stamp"
  npm run build -w ui --silent
  echo "$sum $(built)" >"$stamp"
fi

# The host: nothing is asked of CMake when none of its inputs changed since the last build of
# the same targets (even a build with nothing to do takes CMake many seconds). Its inputs: host/,
# the front end it embeds, and the deployment config that its configure step reads.
host_inputs() {
  find host ui/dist config -type f -printf '%p %s %T@\n' 2>/dev/null || true
  find .orvo-dev/deployment.local.json -maxdepth 0 -printf '%p %s %T@\n' 2>/dev/null || true
  printf 'env %s|%s\n' "${ORVO_DEPLOYMENT:-}" "${ORVO_DEPLOYMENT_OVERRIDE:-}"
  [ -n "${ORVO_DEPLOYMENT:-}" ] && [ -f "$ORVO_DEPLOYMENT" ] && cat "$ORVO_DEPLOYMENT"
  return 0
}
# The program alone for --no-tests (what scripts/run.sh starts), everything otherwise.
kind=all
[ "$tests" = OFF ] && kind=program
host_stamp() { echo "build/host-inputs.$1.stamp"; }
# The sum also names the program and the configuration as built, so that a program rebuilt or
# configured by hand is not mistaken for this one.
host_sum() {
  (host_inputs; stat -c '%n %.9Y %s' build/host/orvo-agent build/host/CMakeCache.txt 2>/dev/null || true) \
    | LC_ALL=C sort | sha256sum | cut -d' ' -f1
}
if [ -f build/host/CMakeCache.txt ] && [ "$(cat "$(host_stamp $kind)" 2>/dev/null)" = "$(host_sum)" ]; then
  echo "build: host unchanged"
  exit 0
fi
rm -f "$(host_stamp program)" "$(host_stamp all)"

# Configure once; later builds let CMake re-run itself when its files change. --no-tests never
# turns the tests off in a build that has them, so the next test run does not configure again.
if [ ! -f build/host/CMakeCache.txt ] \
  || { [ "$tests" = ON ] && ! grep -q "^ORVO_BUILD_TESTS:BOOL=ON$" build/host/CMakeCache.txt; }; then
  cmake -S host -B build/host -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS="$tests" >/dev/null
fi
if [ "$kind" = program ]; then
  cmake --build build/host -j"$(nproc)" --target orvo-agent
else
  cmake --build build/host -j"$(nproc)"
fi
sum=$(host_sum)
echo "$sum" >"$(host_stamp $kind)"
# Everything includes the program.
if [ "$kind" = all ]; then echo "$sum" >"$(host_stamp program)"; fi
