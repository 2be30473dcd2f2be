#!/usr/bin/env bash
# Makes a throwaway signed release for update tests: a fresh minisign key pair, a stand-in
# "installer" that only leaves a marker file, its signature and latest.json.
#
#   make_test_release.sh DIR VERSION BASE_URL [MARKER_FILE]
#
# DIR is the releases folder as the stand-in serves it (--releases DIR): the manifest lands in
# DIR/desktop/latest.json and names BASE_URL/storage/v1/object/public/releases/desktop/<installer>.
# The installer writes VERSION into MARKER_FILE (default DIR/installed.marker) when it runs.
# ORVO_RELEASE_PLATFORM picks the manifest's platform member (default linux-x86_64).
# Prints the Base64 text of the public-key file (the deployment's updatePublicKey) on stdout.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 DIR VERSION BASE_URL [MARKER_FILE]" >&2
  exit 2
fi
dir=$1
version=$2
base=${3%/}
platform=${ORVO_RELEASE_PLATFORM:-linux-x86_64}

# Values go into JSON and a script text as they are, so keep them plain.
if ! [[ $version =~ ^[0-9A-Za-z.+-]+$ ]]; then
  echo "version must be a plain semantic version" >&2
  exit 2
fi
if [[ $base =~ [\"\\[:space:]] ]]; then
  echo "base URL must not contain quotes, backslashes or spaces" >&2
  exit 2
fi
command -v minisign >/dev/null || { echo "minisign is not installed" >&2; exit 1; }

mkdir -p "$dir/keys" "$dir/desktop"
dir=$(cd "$dir" && pwd)
marker=${4:-$dir/installed.marker}

minisign -G -f -W -p "$dir/keys/update.pub" -s "$dir/keys/update.key" >/dev/null

name="orvo-agent-$version-setup.sh"
installer="$dir/desktop/$name"
{
  echo '#!/usr/bin/env bash'
  echo '# Stand-in installer for update tests: records that it ran.'
  printf 'printf %%s\\\\n %q > %q\n' "$version" "$marker"
} >"$installer"
chmod 0755 "$installer"

minisign -S -s "$dir/keys/update.key" -m "$installer" -x "$installer.minisig" \
  -t "timestamp:$(date +%s)	file:$name" >/dev/null

signature=$(base64 -w0 "$installer.minisig")
pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
cat >"$dir/desktop/latest.json" <<JSON
{
  "version": "$version",
  "notes": "test release $version",
  "pub_date": "$pub_date",
  "platforms": {
    "$platform": {
      "url": "$base/storage/v1/object/public/releases/desktop/$name",
      "signature": "$signature"
    }
  }
}
JSON

echo "release $version in $dir/desktop (marker: $marker)" >&2
base64 -w0 "$dir/keys/update.pub"
echo
