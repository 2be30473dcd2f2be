#!/usr/bin/env bash
# Installs everything Orvo Agent needs on a fresh Debian 12 machine. Safe to run again: it only
# installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config clang-16 clang-tidy-16 libclang-rt-16-dev clang-format
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev libqt6webenginecore6-bin
  libqt6svg6 qt6-tools-dev libgl-dev
  libsodium-dev libbrotli-dev libx11-dev libxtst-dev libgtest-dev libgmock-dev
  nodejs npm python3 python3-xlib
  chromium xvfb xauth x11-utils xdotool trayer openbox wmctrl
  espeak-ng sox minisign g++-mingw-w64-x86-64-posix curl iproute2
  fonts-noto-core fonts-jetbrains-mono fonts-noto-color-emoji ffmpeg
)

# One dpkg-query for the whole list keeps a run with nothing to install quick.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${APT_PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${APT_PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# nodejs/npm may come from outside Debian's archive; having node and npm on PATH is enough.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages from the lock file; skipped when node_modules already matches it.
stamp=node_modules/.orvo-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
# PowerShell 7 for the suite that runs the PC tool scripts for real: the .NET tool, pinned, in the
# build folder. Without dotnet that suite is skipped and says so.
PWSH_VERSION=7.6.9
PWSH_DIR=build/tools/pwsh
# The tool's own folder names its version: looking there spares every start the second or two
# that asking dotnet takes.
if [ -x "$PWSH_DIR/pwsh" ] && [ -d "$PWSH_DIR/.store/powershell/$PWSH_VERSION" ]; then
  :
elif command -v dotnet >/dev/null; then
  if ! dotnet tool list --tool-path "$PWSH_DIR" 2>/dev/null | grep -qE "^powershell[[:space:]]+${PWSH_VERSION//./\\.}[[:space:]]"; then
    dotnet tool uninstall PowerShell --tool-path "$PWSH_DIR" >/dev/null 2>&1 || true
    dotnet tool install PowerShell --version "$PWSH_VERSION" --tool-path "$PWSH_DIR" \
      || echo "setup: PowerShell $PWSH_VERSION could not be installed; the real-PowerShell suite will be skipped"
  fi
else
  echo "setup: no dotnet here, so no PowerShell 7; the real-PowerShell suite will be skipped"
fi
echo "setup: done"
