#!/usr/bin/env bash
# The Debian packages (CPack) installed on this machine with dpkg, served from, and removed.
# Needs root; the browser build goes into the service's package.
set -uo pipefail
cd "$(dirname "$0")/../.."

scripts/build.sh --browser || exit 1
report=$(mktemp)
node --test --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$report" tests/package/
status=$?
passed=$(sed -nE 's/^# pass ([0-9]+)/\1/p' "$report")
failed=$(sed -nE 's/^# fail ([0-9]+)/\1/p' "$report")
rm -f "$report"
[[ -n "${CVL_RESULTS:-}" && -n "$passed" ]] && echo "packages $passed $failed" >>"$CVL_RESULTS"
exit "$status"
