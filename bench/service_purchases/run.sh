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
# The benchmark restarts PostgreSQL between its rounds: it needs the cluster's folder.
bench_extra_args() { extra_args=(--postgres-dir "$CVL_POSTGRES_DIR"); }
bench_service_benchmark '2,6p' "$here/measure.py" duration=10 -- "$@"
