#!/usr/bin/env bash
# Sales on loopback, with wrk: a 30-line wholesale preview and the posting of 10-line invoices
# on the demo workspace with opening stock, at 16 connections, on SQLite and PostgreSQL.
#
# usage: bench/service_sales/run.sh [--duration SECONDS] [--only sqlite|postgres]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
duration=10
only=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --duration) duration=$2; shift ;;
    --only) only=$2; shift ;;
    -h | --help) bench_usage '2,5p'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bench_build_service 1
bench_work
for backend in $(bench_backends "$only"); do
  bench_backend "$backend"
  "$python" "$here/measure.py" --service "$service" --data "$work/$backend" \
    --backend "$backend" --duration "$duration" -- "${backend_args[@]}"
done
