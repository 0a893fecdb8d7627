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
# The benchmark loads PostgreSQL's data itself: it needs the server's address.
bench_extra_args() { extra_args=(--server-url "$backend_url"); }
bench_service_benchmark '2,6p' "$here/measure.py" products=50000 duration=10 -- "$@"
