#!/usr/bin/env bash
# Product search on loopback, with wrk: GET /products?q=… on a workspace with 50,000 products
# and 200,000 barcodes, at 16 connections, on SQLite and on PostgreSQL. See README.md.
#
# usage: bench/service_search/run.sh [--products N] [--duration SECONDS] [--only sqlite|postgres]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
bench_service_benchmark '2,5p' "$here/measure.py" products=50000 duration=10 -- "$@"
