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
bench_service_benchmark '2,6p' "$here/measure.py" duration=10 provision-runs=5 -- "$@"
