#!/usr/bin/env bash
# Start-up time and idle memory of the desktop host, side by side with Debian's Chromium in app
# mode and a bare WebKitGTK window, all on the same web client under a private Xvfb.
# See README.md next to this file.
#
# usage: bench/host_startup/run.sh [--runs N] [--warmup N] [--idle SECONDS] [--timeout SECONDS]
#                                  [--only NAME,NAME] [--build] [--no-netns]
#   --build     run `ninja -C build corvandel` first (otherwise a missing host binary is an error)
#   --no-netns  do not isolate the run in a network namespace with only loopback
#   NAME is one of host, host-nodmabuf, chromium, floor, floor-nodmabuf
# CVL_HOST_BIN and CVL_DESKTOP_DIST measure another host binary and another desktop build
# (an older commit's, for a before-and-after in one sitting).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../lib/common.sh
source "$here/../lib/common.sh"
bin_dir=$repo/build/bench
host=${CVL_HOST_BIN:-$repo/build/bin/corvandel}
dist=${CVL_DESKTOP_DIST:-$repo/frontend/dist-desktop}

build=0
netns=1
driver_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build=1 ;;
    --no-netns) netns=0 ;;
    --runs | --warmup | --idle | --timeout | --only)
      [[ $# -ge 2 ]] || { echo "$1 needs a value" >&2; exit 2; }
      driver_args+=("$1" "$2")
      shift
      ;;
    -h | --help) bench_usage '2,10p'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

missing=()
for tool in Xvfb gcc pkg-config strip; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -x /usr/bin/chromium ]] || missing+=(chromium)
pkg-config --exists webkit2gtk-4.1 x11 xdamage || missing+=("webkit2gtk-4.1/x11/xdamage dev files")
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "missing: ${missing[*]}" >&2
  echo "on Debian: apt-get install xvfb chromium libwebkit2gtk-4.1-dev libxdamage-dev" >&2
  exit 1
fi
# Debian's own interpreter where there is one.
if [[ -x /usr/bin/python3 && -z ${CVL_BENCH_PYTHON:-} ]]; then python=/usr/bin/python3; fi

if [[ $build -eq 1 ]]; then
  ninja -C "$repo/build" corvandel
fi
if [[ ! -x $host ]]; then
  echo "no host binary at $host: build it (ninja -C build corvandel) or pass --build" >&2
  exit 1
fi
if [[ ! -f $dist/index.html ]]; then
  echo "no web client at $dist: build the frontend's desktop bundle first" >&2
  exit 1
fi

# The helpers, rebuilt when their source changed.
mkdir -p "$bin_dir"
if [[ ! -x $bin_dir/bare_webkit || $here/bare_webkit.c -nt $bin_dir/bare_webkit ]]; then
  # shellcheck disable=SC2046
  gcc -O2 -Wall -Wextra -o "$bin_dir/bare_webkit" "$here/bare_webkit.c" \
    $(pkg-config --cflags --libs webkit2gtk-4.1)
fi
if [[ ! -x $bin_dir/paint_watch || $here/paint_watch.c -nt $bin_dir/paint_watch ]]; then
  # shellcheck disable=SC2046
  gcc -O2 -Wall -Wextra -o "$bin_dir/paint_watch" "$here/paint_watch.c" \
    $(pkg-config --cflags --libs x11 xdamage)
fi
strip -o "$bin_dir/corvandel.stripped" "$host"

echo "host: $host ($(date -r "$host" '+%Y-%m-%d %H:%M:%S'))"
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)," \
  "$(uname -r), $(/usr/bin/chromium --version 2>/dev/null | head -1)," \
  "WebKitGTK $(pkg-config --modversion webkit2gtk-4.1)"

cmd=("$python" "$here/measure.py" --repo "$repo" --host "$host" --dist "$dist" --bin-dir "$bin_dir" --out "$bin_dir/host_startup"
  "${driver_args[@]}")
if [[ $netns -eq 1 ]] && unshare -n true 2>/dev/null && command -v ip >/dev/null; then
  # Only loopback exists in there: nothing a contender does can leave the machine.
  cmd=(unshare -n -- sh -c 'ip link set lo up && exec "$@"' sh "${cmd[@]}")
else
  echo "note: running without a private network namespace"
fi

driver=""
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  # The driver ends its contenders, Xvfb, D-Bus and HTTP server itself on SIGTERM.
  if [[ -n $driver ]] && kill -0 "$driver" 2>/dev/null; then
    kill -TERM "$driver" 2>/dev/null || true
    for _ in $(seq 1 150); do
      kill -0 "$driver" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$driver" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"${cmd[@]}" &
driver=$!
set +e
wait "$driver"
status=$?
set -e
driver=""
exit "$status"
