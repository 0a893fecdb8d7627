#!/usr/bin/env bash
# Configures once and builds incrementally into build/ (executables in build/bin/).
#   --browser  also builds the web client's browser build (frontend/dist, which
#              corvandel-service serves at /) when its inputs changed since the last one.
# CVL_BUILD_JOBS=N limits the compiler jobs (several checkouts building side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
browser=0
for arg in "$@"; do
  case "$arg" in
    --browser) browser=1 ;;
    *) echo "build.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C build --quiet ${CVL_BUILD_JOBS:+-j "$CVL_BUILD_JOBS"}

if ((browser)); then
  stamp=build/generated/dist-browser.stamp
  inputs=(frontend/src frontend/public frontend/index.html frontend/package.json
          frontend/package-lock.json frontend/vite.config.ts frontend/tsconfig.json frontend/tsconfig.node.json)
  if [[ ! -f $stamp || ! -f frontend/dist/index.html ]] ||
     [[ -n $(find "${inputs[@]}" -newer "$stamp" -not -name '*.test.ts' -not -name '*.test.tsx' -print -quit 2>/dev/null) ]]; then
    mkdir -p build/generated
    if ! log=$(npm run --silent build --prefix frontend 2>&1); then
      echo "$log" >&2
      echo "build.sh: the web client's browser build failed" >&2
      exit 1
    fi
    touch "$stamp"
  fi
fi
