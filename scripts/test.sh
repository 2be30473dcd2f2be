#!/usr/bin/env bash
# Sets up, builds and runs every test suite of Orvo Agent, then prints one total line.
# Usage: scripts/test.sh [suite...]   (suites: lint unit-host win-syntax fuzz ui
#                                      devserver e2e desktop; default all)
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
RESULTS=$ROOT/build/test-results
mkdir -p "$RESULTS"
rm -f "$RESULTS"/*.txt

scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

suites=("$@")
[ ${#suites[@]} -eq 0 ] && suites=(lint unit-host win-syntax fuzz ui devserver e2e desktop)
want() { local s; for s in "${suites[@]}"; do [ "$s" = "$1" ] && return 0; done; return 1; }

record() { # suite passed failed
  echo "$2 $3" > "$RESULTS/$1.txt"
  printf '== %-12s %s passed, %s failed\n' "$1" "$2" "$3"
}
record_rc() { # suite rc  (a suite that is one check)
  if [ "$2" = 0 ]; then record "$1" 1 0; else record "$1" 0 1; fi
}

echo "== build"
if ! scripts/build.sh; then
  record build 0 1
  echo "0 passed, 1 failed"
  exit 1
fi

# A private X display for everything that needs one (key events, the desktop program).
export ORVO_TEST_DISPLAY=${ORVO_TEST_DISPLAY:-:93}
if want unit-host || want desktop; then
  if ! xdpyinfo -display "$ORVO_TEST_DISPLAY" >/dev/null 2>&1; then
    Xvfb "$ORVO_TEST_DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >"$RESULTS/xvfb.log" 2>&1 &
    XVFB_PID=$!
    trap 'kill $XVFB_PID 2>/dev/null' EXIT
    for _ in $(seq 1 50); do xdpyinfo -display "$ORVO_TEST_DISPLAY" >/dev/null 2>&1 && break; sleep 0.1; done
  fi
fi

if want lint; then
  echo "== lint"
  rc=0
  npx eslint . || rc=1
  npx prettier --check "ui/**/*.{ts,tsx,css,json}" "devserver/**/*.{ts,json}" || rc=1
  npx tsc --noEmit -p ui || rc=1
  npx tsc --noEmit -p devserver || rc=1
  mapfile -t cxx < <(git ls-files 'host/*.cpp' 'host/*.h')
  clang-format --dry-run --Werror "${cxx[@]}" || rc=1
  scripts/tidy.sh || rc=1
  record_rc lint $rc
fi

if want unit-host; then
  echo "== host unit tests"
  rm -f "$RESULTS/ctest.xml"
  DISPLAY=$ORVO_TEST_DISPLAY ctest --test-dir build/host --output-on-failure -j2 --output-junit "$RESULTS/ctest.xml" >"$RESULTS/ctest.log" 2>&1
  tail -n 25 "$RESULTS/ctest.log"
  record unit-host $(node scripts/tally.mjs junit "$RESULTS/ctest.xml")
  [ -x build/tools/pwsh/pwsh ] || [ -n "${ORVO_REAL_POWERSHELL:-}" ] \
    || echo "== real PowerShell suite skipped: no dotnet here, so no PowerShell 7 (the stand-in shell suites ran)"
fi

if want win-syntax; then
  echo "== Windows sources (MinGW syntax check)"
  pass=0; fail=0
  for f in $(git ls-files 'host/*_win.cpp'); do
    if x86_64-w64-mingw32-g++-posix -std=c++23 -fsyntax-only -Wall -Wextra -Ihost "$f"; then pass=$((pass+1)); else fail=$((fail+1)); echo "FAILED: $f"; fi
  done
  record win-syntax $pass $fail
fi

if want fuzz; then
  echo "== fuzz targets (short runs)"
  if ls host/tests/fuzz/fuzz_*.cpp >/dev/null 2>&1; then
    CC=clang-16 CXX=clang++-16 cmake -S host -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVO_BUILD_APP=OFF \
      -DORVO_BUILD_TESTS=ON -DORVO_BUILD_FUZZ=ON >/dev/null && cmake --build build/fuzz -j2 >"$RESULTS/fuzz-build.log" 2>&1
    build_rc=$?
    pass=0; fail=0
    if [ $build_rc -ne 0 ]; then tail -n 30 "$RESULTS/fuzz-build.log"; fail=1; else
      for src in host/tests/fuzz/fuzz_*.cpp; do
        name=$(basename "$src" .cpp)
        mkdir -p "build/fuzz/corpus/$name"
        seeds=(); [ -d "host/tests/fuzz/seeds/$name" ] && seeds=("host/tests/fuzz/seeds/$name")
        if "build/fuzz/tests/$name" -max_total_time=15 -rss_limit_mb=2048 "build/fuzz/corpus/$name" "${seeds[@]}" >"$RESULTS/$name.log" 2>&1; then
          pass=$((pass+1)); echo "ok $name"
        else fail=$((fail+1)); echo "FAIL $name"; tail -n 20 "$RESULTS/$name.log"; fi
      done
    fi
    record fuzz $pass $fail
  else
    record fuzz 0 0
  fi
fi

if want ui; then
  echo "== front-end unit tests"
  (cd ui && npx vitest run --reporter=default --reporter=json --outputFile="$RESULTS/ui.json") | tail -n 15
  record ui $(node scripts/tally.mjs vitest "$RESULTS/ui.json")
fi

if want devserver; then
  echo "== stand-in tests"
  (cd devserver && npx vitest run --reporter=default --reporter=json --outputFile="$RESULTS/devserver.json") | tail -n 15
  record devserver $(node scripts/tally.mjs vitest "$RESULTS/devserver.json")
fi

if want e2e; then
  echo "== browser tests"
  (cd ui && npx vitest run -c vitest.e2e.config.ts --exclude 'e2e/desktop/**' --reporter=default --reporter=json --outputFile="$RESULTS/e2e.json") | tail -n 15
  record e2e $(node scripts/tally.mjs vitest "$RESULTS/e2e.json")
fi

if want desktop; then
  echo "== desktop tests (real host under Xvfb)"
  # A host built with a throwaway update key that looks for releases on the test stand-in.
  scripts/build-update-test-host.sh >"$RESULTS/update-test-host.log" 2>&1 || tail -n 30 "$RESULTS/update-test-host.log"
  (cd ui && ORVO_HOST_BIN="$ROOT/build/host/orvo-agent" ORVO_UPDATE_HOST_BIN="$ROOT/build/host-update-test/orvo-agent" \
    DISPLAY=$ORVO_TEST_DISPLAY npx vitest run -c vitest.e2e.config.ts e2e/desktop \
    --reporter=default --reporter=json --outputFile="$RESULTS/desktop.json") | tail -n 15
  record desktop $(node scripts/tally.mjs vitest "$RESULTS/desktop.json")
fi

passed=0; failed=0
for f in "$RESULTS"/*.txt; do
  [ -f "$f" ] || continue
  read -r p fl < "$f"
  passed=$((passed + p)); failed=$((failed + fl))
done
echo
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
