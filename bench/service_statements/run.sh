#!/usr/bin/env bash
# The financial statements over one year of 1,000,000 voucher lines: trial balance, profit and
# loss and balance sheet through the API, p50 of 5 runs each, on SQLite and PostgreSQL. See
# README.md.
#
# usage: bench/service_statements/run.sh [--only sqlite|postgres] [--no-build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
only=""
build_it=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --only) only=$2; shift ;;
    --no-build) build_it=0 ;;
    -h | --help) bench_usage '2,6p'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bench_build_service "$build_it"
bench_work
for backend in $(bench_backends "$only"); do
  bench_backend "$backend"
  "$python" "$here/measure.py" --service "$service" --data "$work/$backend" \
    --backend "$backend" -- "${backend_args[@]}"
done
