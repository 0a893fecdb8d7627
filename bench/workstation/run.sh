#!/usr/bin/env bash
# Scan-to-total latency of the billing workstation in headless Chromium against the real service:
# 200 scans on bills of up to 30 lines, timed inside the page. Exits 1 when p95 is over 100 ms.
#   bench/workstation/run.sh [--no-build] [--scans N] [--warmup N] [--max-lines N] [--products N] [--cpu-slowdown N]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
cd "$repo"
build=1
args=()
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    -h | --help) bench_usage '2,4p'; exit 0 ;;
    *) args+=("$arg") ;;
  esac
done
if ((build)); then
  scripts/build.sh --browser
fi
mkdir -p build/bench/workstation
node bench/workstation/measure.mjs "${args[@]}" | tee build/bench/workstation/report.md
