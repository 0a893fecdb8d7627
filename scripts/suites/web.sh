#!/usr/bin/env bash
# Web client unit tests (Vitest).
set -uo pipefail
cd "$(dirname "$0")/../../frontend"
report=$(mktemp --suffix=.json)
trap 'rm -f "$report"' EXIT
NO_COLOR=1 npx vitest run --reporter=default --reporter=json --outputFile.json="$report" 2>&1 | grep -E "Test Files|Tests |FAIL|✗|×" | head -n 40
status=${PIPESTATUS[0]}
if [[ -s "$report" && -n "${CVL_RESULTS:-}" ]]; then
  node -e 'const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")); console.log(`web ${r.numPassedTests} ${r.numFailedTests}`)' \
    "$report" >>"$CVL_RESULTS"
fi
exit "$status"
