#!/usr/bin/env bash
# Throughput and latency of the Service API on loopback, with wrk, against a seeded workspace:
# authenticated GET /lookups and GET /users?page=0&size=50 at 1, 16 and 64 connections, on
# SQLite and on PostgreSQL; and the time to provision one workspace. See README.md.
#
# usage: bench/service_http/run.sh [--duration SECONDS] [--only sqlite|postgres] [--provision-runs N]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
duration=10
only=""
provision_runs=5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --duration) duration=$2; shift ;;
    --only) only=$2; shift ;;
    --provision-runs) provision_runs=$2; shift ;;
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
    --backend "$backend" --duration "$duration" --provision-runs "$provision_runs" -- "${backend_args[@]}"
done
