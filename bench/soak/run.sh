#!/usr/bin/env bash
# A soak under mixed load against the real service: 64 kept-alive connections (one user each)
# for 10 minutes per backend of searches, previews, postings (some sent twice), receipts,
# register pages, sign-ins and refreshes; then zero 5xx, every acknowledged posting there once,
# books and stock reconciled, and resident memory growing less than 10 % after the first minute.
#
# usage: bench/soak/run.sh [--seconds N] [--connections N] [--only sqlite|postgres] [--no-build]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
seconds=600
connections=64
only=""
build_it=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --connections) connections=$2; shift ;;
    --only) only=$2; shift ;;
    --no-build) build_it=0 ;;
    -h | --help) bench_usage '2,7p'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
bench_build_service "$build_it"
bench_work
status=0
for backend in $(bench_backends "$only"); do
  bench_backend "$backend"
  "$python" "$here/soak.py" --service "$service" --backend "$backend" --seconds "$seconds" \
    --connections "$connections" -- "${backend_args[@]}" || status=1
done
exit "$status"
