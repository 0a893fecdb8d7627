#!/usr/bin/env bash
# The dashboard on loopback, with wrk: GET /dashboard on the demo workspace with two years of
# generated history, at 1 and 8 connections, on SQLite and on PostgreSQL. See README.md.
#
# usage: bench/service_dashboard/run.sh [--days N] [--duration SECONDS] [--only sqlite|postgres]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
days=730
duration=10
only=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --days) days=$2; shift ;;
    --duration) duration=$2; shift ;;
    --only) only=$2; shift ;;
    -h | --help) sed -n '2,5p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
  if [[ $backend == postgres ]]; then
    "$repo/scripts/postgres.sh" start >/dev/null
    touch "$work/postgres.started"
    args=(--postgres "$("$repo/scripts/postgres.sh" url)")
  fi
  python3 "$here/measure.py" --service "$build/bin/corvandel-service" --data "$work/$backend" \
    --backend "$backend" --days "$days" --duration "$duration" -- "${args[@]}"
done
