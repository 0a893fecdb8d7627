#!/usr/bin/env bash
# Production build of the web client, then its chunk sizes and the time to a first rendered
# sign-in page against the real service. Exits 1 when the entry is over its size limit.
#   bench/web_bundle/run.sh [--no-build] [--loads N]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
cd "$repo"
build=1
args=()
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    *) args+=("$arg") ;;
  esac
done
if ((build)); then
  scripts/build.sh --browser
fi
mkdir -p build/bench/web_bundle
node bench/web_bundle/measure.mjs "${args[@]}" | tee build/bench/web_bundle/report.md
