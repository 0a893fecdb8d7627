#!/usr/bin/env bash
# ESLint over the web client: TypeScript, React hooks, import boundaries and cycles, no floats in money.
set -uo pipefail
cd "$(dirname "$0")/../../frontend"
NO_COLOR=1 npx eslint --max-warnings=0 .
status=$?
if [[ -n "${CVL_RESULTS:-}" ]]; then
  if ((status == 0)); then echo "lint 1 0" >>"$CVL_RESULTS"; else echo "lint 0 1" >>"$CVL_RESULTS"; fi
fi
exit "$status"
