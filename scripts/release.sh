#!/usr/bin/env bash
# Builds the desktop program for Linux x86_64 as a release (no test settings) and publishes it,
# signed with minisign, into a releases folder that `corvandel-service serve --releases DIR`
# serves to the desktops' updater.
#   scripts/release.sh --key FILE --out DIR [--public-key FILE] [--notes TEXT] [--binary FILE]
#     --key FILE    the minisign secret key (its password, if any, is asked for by minisign)
#     --public-key FILE  its public key file: built into the program (default: the maker's key in
#                   src/lib/config.hpp), and the published signature is checked against it
#     --out DIR     the releases folder; the release goes to DIR/linux/x86_64/
#     --notes TEXT  release notes (default: none)
#     --binary FILE publish this already built program instead of building one
set -euo pipefail
cd "$(dirname "$0")/.."

key="" public_key="" out="" notes="" binary=""
while (($#)); do
  case "$1" in
    --key) key=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --public-key) public_key=${2:?}; shift 2 ;;
    --notes) notes=${2?}; shift 2 ;;
    --binary) binary=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "release.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -n $key && -n $out ]] || { echo "release.sh: --key and --out are required" >&2; exit 2; }
[[ -f $key ]] || { echo "release.sh: no key file at $key" >&2; exit 1; }
command -v minisign >/dev/null || { echo "release.sh: minisign is not installed (Debian package minisign)" >&2; exit 1; }
[[ $(uname -m) == x86_64 ]] || { echo "release.sh: builds for x86_64 only" >&2; exit 1; }

if [[ -z $binary ]]; then
  # The configuration every test runs with; the symbols are stripped from the published copy.
  configured_key=""
  [[ -n $public_key ]] && configured_key=$(base64 -w0 "$public_key")
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCVL_UPDATER_TEST_SETTINGS=OFF -DCVL_BUILD_TESTS=OFF -DCVL_UPDATER_PUBLIC_KEY="$configured_key" >/dev/null
  ninja -C build-release --quiet ${CVL_BUILD_JOBS:+-j "$CVL_BUILD_JOBS"} corvandel
  binary=build-release/bin/corvandel
fi

# The version is what the program itself answers, so the offer cannot disagree with it.
answer=$("$binary" --version)
version=${answer#Corvandel }
[[ $answer == "Corvandel $version" && $version =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$ ]] ||
  { echo "release.sh: $binary answers '$answer', not a version" >&2; exit 1; }

shelf="$out/linux/x86_64"
file="corvandel-$version"
mkdir -p "$shelf"
strip -o "$shelf/$file.part" "$binary"
minisign -S -s "$key" -m "$shelf/$file.part" -x "$shelf/$file.minisig.part" \
  -t "corvandel $version linux x86_64" >/dev/null
if [[ -n $public_key ]]; then
  minisign -V -q -p "$public_key" -m "$shelf/$file.part" -x "$shelf/$file.minisig.part" ||
    { rm -f "$shelf/$file.part" "$shelf/$file.minisig.part"
      echo "release.sh: the signature does not verify with $public_key" >&2; exit 1; }
fi
mv -f "$shelf/$file.part" "$shelf/$file"
mv -f "$shelf/$file.minisig.part" "$shelf/$file.minisig"

# Published last, in one rename: until then the previous release is what is offered.
python3 - "$shelf/release.json.part" "$version" "$notes" "$file" <<'PY'
import json, sys, datetime
path, version, notes, file = sys.argv[1:]
date = datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ')
with open(path, 'w') as out:
    json.dump({'version': version, 'notes': notes, 'pub_date': date, 'file': file}, out, indent=2)
    out.write('\n')
PY
mv -f "$shelf/release.json.part" "$shelf/release.json"
echo "release.sh: published Corvandel $version to $shelf"
