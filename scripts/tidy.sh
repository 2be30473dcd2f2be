#!/usr/bin/env bash
# clang-tidy over the host's own sources (core, platform, app), using the build's compile commands.
set -uo pipefail
cd "$(dirname "$0")/.."
db=build/host/compile_commands.json
[ -f "$db" ] || { echo "tidy: configure the host first (scripts/build.sh)"; exit 1; }
mapfile -t files < <(git ls-files 'host/core/*.cpp' 'host/platform/*_linux.cpp' 'host/app/*.cpp')
[ ${#files[@]} -eq 0 ] && exit 0
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy-16 -p build/host --quiet \
  --extra-arg=-std=c++2b --extra-arg=-Wno-unknown-warning-option \
  --extra-arg=-include --extra-arg="$PWD/host/core/clang_concepts_compat.h" 2>/dev/null
