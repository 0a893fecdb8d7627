#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's archive and the npm registry.
# Idempotent and quiet: does nothing when everything is present.
#   scripts/setup.sh          build and test dependencies
#   scripts/setup.sh bench    also what the benchmarks compare against
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config ccache git
  libwebkit2gtk-4.1-dev webkit2gtk-driver libbrotli-dev libsodium-dev libsecret-1-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth
  g++-mingw-w64-x86-64-posix wine64 wine
  libcpp-httplib-dev libsqlite3-dev libpq-dev postgresql
  libcurl4-openssl-dev
  libcairo2-dev libpango1.0-dev fonts-dejavu-core poppler-utils libxlsxwriter-dev
  python3
  clang-16 libclang-rt-16-dev
  chromium
  minisign openssl
)
if [[ "${1:-}" == bench ]]; then
  packages+=(imagemagick x11-apps wrk)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The web client needs Node.js 20.19 or newer (the machine's own Node.js; Debian's is older).
if ! command -v node >/dev/null || ! node -e '
  const [major, minor] = process.versions.node.split(".").map(Number);
  process.exit(major > 20 || (major === 20 && minor >= 19) ? 0 : 1)'; then
  echo "setup: Node.js 20.19 or newer is needed (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

# npm packages, from the committed lock file; again only when something changed.
lock=frontend/package-lock.json
installed=frontend/node_modules/.package-lock.json
if [[ ! -f "$installed" || "$lock" -nt "$installed" ]]; then
  echo "setup: installing the web client's npm packages"
  (cd frontend && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
