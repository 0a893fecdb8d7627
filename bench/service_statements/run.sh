#!/usr/bin/env bash
# The financial statements over one year of 1,000,000 voucher lines: trial balance, profit and
# loss and balance sheet through the API, p50 of 5 runs each, on SQLite and PostgreSQL. See
# README.md.
#
# usage: bench/service_statements/run.sh [--only sqlite|postgres] [--no-build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
bench_service_benchmark '2,6p' "$here/measure.py" -- "$@"
