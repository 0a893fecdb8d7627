#!/usr/bin/env bash
# The real host binary in a real window under Xvfb, driven through WebKitWebDriver.
set -uo pipefail
cd "$(dirname "$0")/../.."

xvfb_pid=""
if [[ -z "${DISPLAY:-}" || "${CVL_OWN_XVFB:-1}" == 1 ]]; then
  for display in $(seq 90 120); do
    [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]] && continue
    Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$display"
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
    break
  done
fi
trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null' EXIT

report=$(mktemp)
node --test --test-concurrency=1 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$report" tests/e2e/
status=$?
passed=$(sed -nE 's/^# pass ([0-9]+)/\1/p' "$report")
failed=$(sed -nE 's/^# fail ([0-9]+)/\1/p' "$report")
rm -f "$report"
[[ -n "${CVL_RESULTS:-}" && -n "$passed" ]] && echo "host-e2e $passed $failed" >>"$CVL_RESULTS"
exit "$status"
