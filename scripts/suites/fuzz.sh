#!/usr/bin/env bash
# The fuzz targets (libFuzzer, clang, with AddressSanitizer and UndefinedBehaviorSanitizer),
# each run briefly from its committed corpus in fuzz/corpus/<name>: a crash, a sanitizer report
# or a 5xx from the route table fails its target. New inputs go to a scratch folder, never into
# the committed corpus. CVL_FUZZ_SECONDS sets the time per target (default 12); bench/fuzz runs
# them longer.
set -uo pipefail
cd "$(dirname "$0")/../.."

seconds=${CVL_FUZZ_SECONDS:-12}
if [[ ! -f build-fuzz/build.ninja ]]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-16 \
    -DCMAKE_CXX_COMPILER=clang++-16 -DCVL_FUZZ=ON >/dev/null || { echo "fuzz: configure failed" >&2; exit 1; }
fi
if ! ninja -C build-fuzz --quiet ${CVL_BUILD_JOBS:+-j "$CVL_BUILD_JOBS"} cvl_fuzzers | grep -v '^ninja: no work to do'; ((PIPESTATUS[0] != 0)); then
  echo "fuzz: build failed" >&2
  [[ -n "${CVL_RESULTS:-}" ]] && echo "fuzz 0 1" >>"$CVL_RESULTS"
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  mkdir -p "$scratch/$name"
  if (cd "$scratch" && "$OLDPWD/build-fuzz/bin/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        "$scratch/$name" "$OLDPWD/$corpus" >"$scratch/$name.log" 2>&1); then
    echo "fuzz_$name: $(grep -E '^Done [0-9]+ runs' "$scratch/$name.log" | tail -1)"
    passed=$((passed + 1))
  else
    echo "fuzz_$name FAILED; the input is kept as fuzz-crash-$name; its report:"
    # Coverage notes (NEW_FUNC) can fill the first lines; the finding is near the end.
    grep -avE '^#[0-9]+|^INFO:|^MERGE|^\s*$|NEW_FUNC|symbolizer' "$scratch/$name.log" | tail -n 40
    cp "$scratch"/crash-* "fuzz-crash-$name" 2>/dev/null || true
    failed=$((failed + 1))
  fi
done
echo "Fuzzing: $passed passed, $failed failed"
[[ -n "${CVL_RESULTS:-}" ]] && echo "fuzz $passed $failed" >>"$CVL_RESULTS"
((failed == 0))
