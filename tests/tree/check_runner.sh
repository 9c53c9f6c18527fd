#!/usr/bin/env bash
# check_runner.sh ROOT TIER REPORTS [MESSAGE]: judges a folder of planted reports
# with ROOT's scripts/test as TIER's own. With MESSAGE the tier must fail and say
# it; without, the tier must pass (the control that shows the planted failures
# fail for their own reason, not because the judge refuses everything).
set -uo pipefail
root=$1 tier=$2 reports=$3 message=${4:-}
output=$("$root/scripts/test" --judge "$tier" "$reports" 2>&1)
rc=$?
printf '%s\n' "$output"
if [ -z "$message" ]; then
  [ "$rc" = 0 ] || { echo "check_runner: tier $tier failed on clean reports (exit $rc)"; exit 1; }
  exit 0
fi
[ "$rc" != 0 ] || { echo "check_runner: tier $tier passed reports that must fail it"; exit 1; }
grep -qF -- "$message" <<<"$output" || { echo "check_runner: tier $tier failed without saying: $message"; exit 1; }
grep -q "tier $tier FAILED" <<<"$output" || { echo "check_runner: no failed-tier line"; exit 1; }
