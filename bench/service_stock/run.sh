#!/usr/bin/env bash
# The stock list on loopback, with wrk: GET /inventory/stock (first page, and filtered pages) on a
# workspace with 50,000 products × 5 batches × 3 warehouses, at 16 connections, on SQLite and on
# PostgreSQL. See README.md.
#
# usage: bench/service_stock/run.sh [--products N] [--duration SECONDS] [--only sqlite|postgres]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
products=50000
duration=10
only=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --products) products=$2; shift ;;
    --duration) duration=$2; shift ;;
    --only) only=$2; shift ;;
    -h | --help) sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

"$repo/scripts/setup.sh" bench
build=${CVL_BENCH_BUILD:-$repo/build}
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" --quiet corvandel-service

work=$(mktemp -d)
chmod 711 "$work"  # the PostgreSQL server runs as the postgres user
export CVL_POSTGRES_DIR=$work/postgres
cleanup() {
  if [[ -f $work/postgres.started ]]; then "$repo/scripts/postgres.sh" stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

backends=(sqlite postgres)
[[ -n $only ]] && backends=("$only")
for backend in "${backends[@]}"; do
  args=()
  url=""
  if [[ $backend == postgres ]]; then
    "$repo/scripts/postgres.sh" start >/dev/null
    touch "$work/postgres.started"
    url=$("$repo/scripts/postgres.sh" url)
    args=(--postgres "$url")
  fi
  python3 "$here/measure.py" --service "$build/bin/corvandel-service" --data "$work/$backend" \
    --backend "$backend" --server-url "$url" --products "$products" --duration "$duration" -- "${args[@]}"
done
