#!/usr/bin/env bash
# Throughput and latency of the Service API on loopback, with wrk, against a seeded workspace:
# authenticated GET /lookups and GET /users?page=0&size=50 at 1, 16 and 64 connections, on
# SQLite and on PostgreSQL; and the time to provision one workspace. See README.md.
#
# usage: bench/service_http/run.sh [--duration SECONDS] [--only sqlite|postgres] [--provision-runs N]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
duration=10
only=""
provision_runs=5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --duration) duration=$2; shift ;;
    --only) only=$2; shift ;;
    --provision-runs) provision_runs=$2; shift ;;
    -h | --help) sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

"$repo/scripts/setup.sh" bench
cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$repo/build" --quiet corvandel-service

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
  python3 "$here/measure.py" --service "$repo/build/bin/corvandel-service" --data "$work/$backend" \
    --backend "$backend" --duration "$duration" --provision-runs "$provision_runs" -- "${args[@]}"
done
