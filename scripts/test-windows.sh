#!/usr/bin/env bash
# The host core for Windows: cross-compiled with mingw-w64 into build/windows, its unit tests run
# under Wine. The Wine prefix is kept in build/windows/wineprefix between runs (the first boot of
# a fresh prefix is slow). Quiet on success but for GoogleTest's summary.
set -uo pipefail
cd "$(dirname "$0")/.."

build=build/windows
if [[ ! -f $build/build.ninja ]]; then
  if ! log=$(cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache 2>&1); then
    echo "$log" >&2
    exit 1
  fi
fi
if ! log=$(ninja -C "$build" --quiet cvl_host_tests 2>&1); then
  echo "$log" >&2
  exit 1
fi

export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko: nothing here needs them, and wineboot would try to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"

report=$(mktemp --suffix=.json)
output=$(mktemp)
cleanup() {
  wineserver -k >/dev/null 2>&1
  rm -f "$report" "$output"
}
trap cleanup EXIT

# Wine's own processes must not hold this script's output open, or a caller reading it through
# a pipe waits for them: they get /dev/null, and the tests write to a file.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

# Wine sets TEMP and LOCALAPPDATA from the prefix's profile (whatever this shell says), so the
# tests' temporary folders live inside the prefix; each test removes its own.
wine "$build/bin/cvl_host_tests.exe" --gtest_brief=1 \
  --gtest_output="json:$(winepath -w "$report" 2>/dev/null)" </dev/null >"$output" 2>&1
status=$?

tr -d '\r' <"$output" | grep -v '^Running main() from ' || true
passed=$(sed -nE 's/.*"tests": ([0-9]+),.*/\1/p' "$report" | head -1)
failed=$(sed -nE 's/.*"failures": ([0-9]+),.*/\1/p' "$report" | head -1)
if [[ -z "$passed" || -z "$failed" ]]; then
  echo "windows: the test run ended without a report (exit $status)" >&2
  passed=0 failed=1
  [[ $status == 0 ]] && status=1
else
  passed=$((passed - failed))
fi
[[ -n "${CVL_RESULTS:-}" ]] && echo "windows $passed $failed" >>"$CVL_RESULTS"
exit "$status"
