#!/usr/bin/env bash
# The service's tests on PostgreSQL: starts a throwaway server (scripts/postgres.sh), runs every
# service test executable in build/bin with CVL_TEST_POSTGRES_URL set to it, and stops the server
# again, whatever happens. Appends "service-pg <passed> <failed>" to $CVL_RESULTS when set.
set -uo pipefail
cd "$(dirname "$0")/../.."

# The executables that have PostgreSQL cases, and the filter that picks them: cases instantiated
# per backend end in /sqlite or /postgres, and the SQLite ones already ran in the service suite;
# a case written for PostgreSQL alone (it skips without the URL) is named here.
# Executables that never touch storage are not listed (they would only run twice).
declare -A filters=(
  [cvl_service_db_tests]='*/postgres'
  [cvl_service_app_tests]='*/postgres'
  [cvl_service_auth_tests]='*/postgres'
  [cvl_service_http_tests]='ServeTest.StartsOnPostgres*'
  [cvl_service_operator_tests]='OperatorCommandsOnPostgresTest.*'
  [cvl_service_tenancy_tests]='*/postgres'
  [cvl_service_api_tests]='*/postgres'
  [cvl_service_mail_tests]='*/postgres'
)

shopt -s nullglob
executables=()
for name in "${!filters[@]}"; do
  [[ -x build/bin/$name ]] && executables+=("build/bin/$name")
done
if ((${#executables[@]} == 0)); then
  echo "service-pg: no service test executables in build/bin (build first)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'scripts/postgres.sh stop; rm -rf "$work"' EXIT
if ! CVL_TEST_POSTGRES_URL=$(scripts/postgres.sh start); then
  echo "service-pg: the PostgreSQL test server did not start" >&2
  exit 1
fi
export CVL_TEST_POSTGRES_URL

passed=0
failed=0
for executable in "${executables[@]}"; do
  name=$(basename "$executable")
  json=$work/$name.json
  arguments=(--gtest_output="json:$json" --gtest_brief=1)
  [[ -n "${filters[$name]:-}" ]] && arguments+=(--gtest_filter="${filters[$name]}")
  "$executable" "${arguments[@]}" >"$work/$name.log" 2>&1
  if [[ ! -s "$json" ]]; then  # crashed before it could report
    echo "service-pg: $name stopped abnormally; its last lines:"
    tail -n 20 "$work/$name.log"
    failed=$((failed + 1))
    continue
  fi
  completed=$(grep -c '"result": "COMPLETED"' "$json")
  failures=$(grep -c '"failures": \[' "$json")
  passed=$((passed + completed - failures))
  failed=$((failed + failures))
  if ((failures > 0)); then
    grep -E '^\[  FAILED  \]|Failure$|^Expected|^  Actual|Which is' "$work/$name.log" | head -n 60
  fi
done

echo "PostgreSQL run: $passed passed, $failed failed"
[[ -n "${CVL_RESULTS:-}" ]] && echo "service-pg $passed $failed" >>"$CVL_RESULTS"
((failed == 0))
