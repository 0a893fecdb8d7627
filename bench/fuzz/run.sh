#!/usr/bin/env bash
# Every fuzz target for longer than the test run does (default 10 minutes each), two at a time,
# from the committed corpus; new inputs that grow coverage are kept in bench/fuzz/found/<name>
# (not committed) for a later look. See README.md.
#
# usage: bench/fuzz/run.sh [--minutes N | --seconds N] [--only NAME]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
seconds=600
only=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --minutes) seconds=$(($2 * 60)); shift ;;
    --seconds) seconds=$2; shift ;;
    --only) only=$2; shift ;;
    -h | --help) bench_usage '2,6p'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
# Configures and builds the targets (and runs each for a second); its words only when that fails.
if ! built=$(CVL_FUZZ_SECONDS=1 "$repo/scripts/suites/fuzz.sh" 2>&1); then
  echo "$built" >&2
  exit 1
fi
status=0
names=()
for corpus in "$repo"/fuzz/corpus/*/; do
  name=$(basename "$corpus")
  [[ -z $only || $only == "$name" ]] && names+=("$name")
done
run_one() {
  local name=$1
  mkdir -p "$here/found/$name"
  (cd "$here/found" && "$repo/build-fuzz/bin/fuzz_$name" -max_total_time="$seconds" -timeout=20 \
     -rss_limit_mb=4096 -print_final_stats=1 "$here/found/$name" "$repo/fuzz/corpus/$name" >"$here/found/$name.log" 2>&1)
}
for ((i = 0; i < ${#names[@]}; i += 2)); do
  pids=()
  for name in "${names[@]:i:2}"; do run_one "$name" & pids+=("$!:$name"); done
  for entry in "${pids[@]}"; do
    if wait "${entry%%:*}"; then
      echo "fuzz_${entry#*:}: $(grep -E '^Done [0-9]+ runs' "$here/found/${entry#*:}.log" | tail -1)"
      bench_figure "fuzz_${entry#*:} failures in ${seconds} s" 0 failures 0
    else
      echo "fuzz_${entry#*:}: FAILED, see $here/found/${entry#*:}.log and its crash-* file"
      bench_figure "fuzz_${entry#*:} failures in ${seconds} s" 1 failures 0
      status=1
    fi
  done
done
exit "$status"
