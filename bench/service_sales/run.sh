#!/usr/bin/env bash
# Sales on loopback, with wrk: a 30-line wholesale preview and the posting of 10-line invoices
# on the demo workspace with opening stock, at 16 connections, on SQLite and PostgreSQL.
#
# usage: bench/service_sales/run.sh [--duration SECONDS] [--only sqlite|postgres]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
bench_service_benchmark '2,5p' "$here/measure.py" duration=10 -- "$@"
