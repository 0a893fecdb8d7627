#!/usr/bin/env bash
# The stock list on loopback, with wrk: GET /inventory/stock (first page, and filtered pages) on a
# workspace with 50,000 products × 5 batches × 3 warehouses, at 16 connections, on SQLite and on
# PostgreSQL. See README.md.
#
# usage: bench/service_stock/run.sh [--products N] [--duration SECONDS] [--only sqlite|postgres]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
products=50000
duration=10
only=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --products) products=$2; shift ;;
    --duration) duration=$2; shift ;;
    --only) only=$2; shift ;;
    -h | --help) bench_usage '2,6p'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bench_build_service 1
bench_work
for backend in $(bench_backends "$only"); do
  bench_backend "$backend"
  "$python" "$here/measure.py" --service "$service" --data "$work/$backend" \
    --backend "$backend" --server-url "$backend_url" --products "$products" --duration "$duration" -- "${backend_args[@]}"
done
