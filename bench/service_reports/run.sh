#!/usr/bin/env bash
# The sales register of one month of 100,000 invoices as JSON, an Excel workbook and a PDF, read
# through GET /reports/sales-register on loopback, on SQLite and PostgreSQL. See README.md.
#
# usage: bench/service_reports/run.sh [--invoices N] [--runs N] [--only sqlite|postgres] [--no-build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
invoices=100000
runs=3
only=""
build_it=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --invoices) invoices=$2; shift ;;
    --runs) runs=$2; shift ;;
    --only) only=$2; shift ;;
    --no-build) build_it=0 ;;
    -h | --help) bench_usage '2,5p'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bench_build_service "$build_it"
bench_work
for backend in $(bench_backends "$only"); do
  bench_backend "$backend"
  "$python" "$here/measure.py" --service "$service" --data "$work/$backend" \
    --backend "$backend" --invoices "$invoices" --runs "$runs" -- "${backend_args[@]}"
done
