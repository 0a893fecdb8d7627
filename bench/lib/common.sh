# shellcheck shell=bash
# What every service benchmark's run.sh does the same way; sourced, never run. Sets `repo`, and:
#   bench_usage LINES          print the caller's header comment (its --help)
#   bench_build_service [0]    Debian tools for benchmarks, then a RelWithDebInfo corvandel-service
#                              (pass 0, or set CVL_BENCH_NO_BUILD, to skip the build); sets `service`
#   bench_work                 a private work folder with its PostgreSQL cluster, removed on exit;
#                              sets `work` and CVL_POSTGRES_DIR
#   bench_backends ONLY        the backends to run: sqlite and postgres, or ONLY when it is set
#   bench_backend BACKEND      starts PostgreSQL when BACKEND needs it (once per run); sets
#                              `backend_args` (the service's own options) and `backend_url`
#   bench_figure ...           one figure for bench/run-all's table (see below)
#   bench_service_benchmark    the whole run.sh of a service benchmark (see below)
# shellcheck disable=SC2034  # the variables set here and below are for the sourcing script
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
python=${CVL_BENCH_PYTHON:-python3}

bench_usage() {
  sed -n "$1" "${BASH_SOURCE[1]}" | sed 's/^# \{0,1\}//'
}

bench_build_service() {
  local build_it=${1:-1}
  [[ -z ${CVL_BENCH_NO_BUILD:-} ]] || build_it=0  # bench/run-all built everything once
  local build=${CVL_BENCH_BUILD:-$repo/build}
  # shellcheck disable=SC2034
  service=$build/bin/corvandel-service
  ((build_it)) || return 0
  "$repo/scripts/setup.sh" bench
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$build" --quiet corvandel-service
}

bench_cleanup() {
  [[ -n ${work:-} ]] || return 0
  if [[ -f $work/postgres.started ]]; then "$repo/scripts/postgres.sh" stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}

bench_work() {
  work=$(mktemp -d)
  chmod 711 "$work"  # the PostgreSQL server runs as the postgres user
  export CVL_POSTGRES_DIR=$work/postgres
  trap bench_cleanup EXIT
}

bench_backends() {
  if [[ -n ${1:-} ]]; then echo "$1"; else echo sqlite postgres; fi
}

bench_backend() {
  # shellcheck disable=SC2034
  backend_args=()
  backend_url=""
  [[ $1 == postgres ]] || return 0
  if [[ ! -f $work/postgres.started ]]; then
    "$repo/scripts/postgres.sh" start >/dev/null
    touch "$work/postgres.started"
  fi
  backend_url=$("$repo/scripts/postgres.sh" url)
  backend_args=(--postgres "$backend_url")
}

# bench_figure NAME VALUE UNIT [TARGET [lower|higher]]: one figure for bench/run-all's table.
bench_figure() {
  "$python" -c 'import sys; sys.path.insert(0, sys.argv[1]); from cvlbench import figure
figure(sys.argv[2], float(sys.argv[3]), sys.argv[4], float(sys.argv[5]) if len(sys.argv) > 5 else None,
       sys.argv[6] if len(sys.argv) > 6 else "lower")' "$repo/bench/lib" "$@"
}

# bench_service_benchmark USAGE-LINES MEASURE NAME=DEFAULT... -- "$@": reads the script's options
# (--NAME VALUE for each NAME given, --only sqlite|postgres, --no-build, -h/--help), builds the
# service, and runs MEASURE on each backend with --service, --data, --backend and every --NAME
# VALUE, then the service's own options. A script that must pass more per backend defines
# bench_extra_args, which sets the array `extra_args` once `backend_url` is known.
bench_service_benchmark() {
  local usage=$1 measure=$2
  shift 2
  local -A values=()
  local -a names=()
  while [[ $# -gt 0 && $1 != -- ]]; do
    names+=("${1%%=*}")
    values[${1%%=*}]=${1#*=}
    shift
  done
  shift  # --
  local only="" build_it=1
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --only) only=$2; shift ;;
      --no-build) build_it=0 ;;
      -h | --help) sed -n "$usage" "${BASH_SOURCE[1]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
      --*)
        [[ -v "values[${1#--}]" && $# -gt 1 ]] || { echo "unknown option $1" >&2; exit 2; }
        values[${1#--}]=$2
        shift
        ;;
      *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
  done
  local -a options=()
  local name
  for name in "${names[@]}"; do options+=("--$name" "${values[$name]}"); done
  bench_build_service "$build_it"
  bench_work
  local backend
  for backend in $(bench_backends "$only"); do
    bench_backend "$backend"
    extra_args=()
    if declare -F bench_extra_args >/dev/null; then bench_extra_args; fi
    "$python" "$measure" --service "$service" --data "$work/$backend" --backend "$backend" \
      "${extra_args[@]}" "${options[@]}" -- "${backend_args[@]}"
  done
}
