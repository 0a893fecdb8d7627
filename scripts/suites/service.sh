#!/usr/bin/env bash
# The Service API's tests (GoogleTest through CTest, label "service"): the HTTP layer against a
# real server on loopback, the command line, and the storage layer.
set -uo pipefail
cd "$(dirname "$0")/../.."
output=$(ctest --test-dir build --label-regex "^service$" --output-on-failure -j2 2>&1)
status=$?
echo "$output" | grep -E '^[0-9]+% tests passed|\*\*\*(Failed|Exception|Timeout)|\(Failed\)' || true
total=$(echo "$output" | sed -nE 's/.*tests failed out of ([0-9]+).*/\1/p' | tail -1)
failed=$(echo "$output" | sed -nE 's/.*, ([0-9]+) tests failed out of.*/\1/p' | tail -1)
if [[ -z "$total" ]]; then
  echo "service: no tests found; build first (scripts/build.sh)" >&2
  exit 1
fi
if [[ -n "${CVL_RESULTS:-}" ]]; then
  echo "service $((total - failed)) $failed" >>"$CVL_RESULTS"
fi
exit "$status"
