#!/usr/bin/env bash
# GSTR-1 and GSTR-3B of a month of 100,000 invoices, on SQLite and PostgreSQL. See README.md.
#
# usage: bench/service_gst/run.sh [--runs N] [--only sqlite|postgres] [--no-build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
bench_service_benchmark '2,4p' "$here/measure.py" runs=5 -- "$@"
