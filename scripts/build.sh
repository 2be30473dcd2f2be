#!/usr/bin/env bash
# Builds the front end and the desktop host (and the host's tests); only what changed.
# Usage: scripts/build.sh [--no-tests]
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

# Configure once; later builds let CMake re-run itself when its files change.
if [ ! -f build/host/CMakeCache.txt ] || ! grep -q "^ORVO_BUILD_TESTS:BOOL=$tests$" build/host/CMakeCache.txt; then
  cmake -S host -B build/host -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS="$tests" >/dev/null
fi
cmake --build build/host -j"$(nproc)"
