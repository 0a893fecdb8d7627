#!/usr/bin/env bash
# The sales register of one month of 100,000 invoices as JSON, an Excel workbook and a PDF, read
# through GET /reports/sales-register on loopback, on SQLite and PostgreSQL. See README.md.
#
# usage: bench/service_reports/run.sh [--invoices N] [--runs N] [--only sqlite|postgres] [--no-build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
bench_service_benchmark '2,5p' "$here/measure.py" invoices=100000 runs=3 -- "$@"
