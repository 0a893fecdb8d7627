#!/usr/bin/env bash
# Browser end-to-end tests: the browser build served by the real corvandel-service on a fresh
# data folder, driven in headless Chromium by Playwright. Screenshots in frontend/test-results/.
set -uo pipefail
cd "$(dirname "$0")/../.."

if ! scripts/build.sh --browser >/dev/null; then
  echo "web-e2e: build failed" >&2
  exit 1
fi

report=$(mktemp)
trap 'rm -f "$report"' EXIT
# The files share a machine with two cores: one at a time.
node --test --test-concurrency=1 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$report" frontend/e2e/
status=$?
passed=$(sed -nE 's/^# pass ([0-9]+)/\1/p' "$report")
failed=$(sed -nE 's/^# fail ([0-9]+)/\1/p' "$report")
[[ -n "${CVL_RESULTS:-}" && -n "$passed" ]] && echo "web-e2e $passed $failed" >>"$CVL_RESULTS"
exit "$status"
