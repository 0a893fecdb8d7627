#!/usr/bin/env bash
# The dashboard on loopback, with wrk: GET /dashboard on the demo workspace with two years of
# generated history, at 1 and 8 connections, on SQLite and on PostgreSQL. See README.md.
#
# usage: bench/service_dashboard/run.sh [--days N] [--duration SECONDS] [--only sqlite|postgres]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
bench_service_benchmark '2,5p' "$here/measure.py" days=730 duration=10 -- "$@"
