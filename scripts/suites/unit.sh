#!/usr/bin/env bash
# C++ unit tests of the host (GoogleTest through CTest).
set -uo pipefail
cd "$(dirname "$0")/../.."
output=$(ctest --test-dir build --label-regex "^host$" --output-on-failure -j2 2>&1)
status=$?
echo "$output" | grep -E '^[0-9]+% tests passed|Failed|\*\*\*' || true
total=$(echo "$output" | sed -nE 's/.*tests failed out of ([0-9]+).*/\1/p' | tail -1)
failed=$(echo "$output" | sed -nE 's/.*, ([0-9]+) tests failed out of.*/\1/p' | tail -1)
if [[ -n "$total" && -n "${CVL_RESULTS:-}" ]]; then
  echo "unit $((total - failed)) $failed" >>"$CVL_RESULTS"
fi
exit "$status"
