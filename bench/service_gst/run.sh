#!/usr/bin/env bash
# GSTR-1 and GSTR-3B of a month of 100,000 invoices, on SQLite and PostgreSQL. See README.md.
#
# usage: bench/service_gst/run.sh [--runs N] [--only sqlite|postgres] [--no-build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
runs=5
only=""
build_it=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --only) only=$2; shift ;;
    --no-build) build_it=0 ;;
    -h | --help) sed -n '2,4p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

"$repo/scripts/setup.sh" bench
build=${CVL_BENCH_BUILD:-$repo/build}
if ((build_it)); then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" --quiet corvandel-service
fi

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
    --backend "$backend" --runs "$runs" -- "${args[@]}"
done
