#!/usr/bin/env bash
# Purchase posting on loopback, with wrk: 50-line supplier bills made as drafts through the API,
# then posted one per request (numbers, 50 batches found or made, stock received at landed cost,
# the purchase voucher) at 1 and 16 connections, on SQLite and PostgreSQL. See README.md.
#
# usage: bench/service_purchases/run.sh [--duration SECONDS] [--only sqlite|postgres] [--no-build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
duration=10
only=""
build_it=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --duration) duration=$2; shift ;;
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
    --backend "$backend" --duration "$duration" --postgres-dir "$CVL_POSTGRES_DIR" -- "${backend_args[@]}"
done
