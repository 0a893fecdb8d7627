#!/usr/bin/env bash
# GSTR-1 and GSTR-3B of a month of 100,000 invoices, on SQLite and PostgreSQL. See README.md.
#
# usage: bench/service_gst/run.sh [--runs N] [--only sqlite|postgres] [--no-build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
runs=5
only=""
build_it=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --only) only=$2; shift ;;
    --no-build) build_it=0 ;;
    -h | --help) bench_usage '2,4p'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bench_build_service "$build_it"
bench_work
for backend in $(bench_backends "$only"); do
  bench_backend "$backend"
  "$python" "$here/measure.py" --service "$service" --data "$work/$backend" \
    --backend "$backend" --runs "$runs" -- "${backend_args[@]}"
done
