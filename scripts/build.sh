#!/usr/bin/env bash
# Builds the front end and the desktop host (and the host's tests).
# Usage: scripts/build.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON
[ "${1:-}" = "--no-tests" ] && tests=OFF

npm run build -w ui --silent
cmake -S host -B build/host -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS="$tests" >/dev/null
cmake --build build/host -j"$(nproc)"
