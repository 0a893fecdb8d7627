#!/usr/bin/env bash
# A soak under mixed load against the real service: 64 kept-alive connections (one user each)
# for 10 minutes per backend of searches, previews, postings (some sent twice), receipts,
# register pages, sign-ins and refreshes; then zero 5xx, every acknowledged posting there once,
# books and stock reconciled, and resident memory growing less than 10 % after the first minute.
#
# usage: bench/soak/run.sh [--seconds N] [--connections N] [--only sqlite|postgres]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
seconds=600
connections=64
only=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    --connections) connections=$2; shift ;;
    --only) only=$2; shift ;;
    -h | --help) sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
"$repo/scripts/setup.sh"
"$repo/scripts/build.sh"
work=$(mktemp -d)
chmod 711 "$work"  # the PostgreSQL server runs as the postgres user
export CVL_POSTGRES_DIR=$work/postgres
cleanup() {
  [[ -f $work/postgres.started ]] && "$repo/scripts/postgres.sh" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
backends=(sqlite postgres)
[[ -n $only ]] && backends=("$only")
status=0
for backend in "${backends[@]}"; do
  args=()
  if [[ $backend == postgres ]]; then
    "$repo/scripts/postgres.sh" start >/dev/null
    touch "$work/postgres.started"
    args=(--postgres "$("$repo/scripts/postgres.sh" url)")
  fi
  python3 "$here/soak.py" --service "$repo/build/bin/corvandel-service" --backend "$backend" --seconds "$seconds" \
    --connections "$connections" -- "${args[@]}" || status=1
done
exit "$status"
