#!/usr/bin/env bash
# The programs users get hold none of the tests' hook names (platform/test_hooks.h), as
# bytes or as UTF-16, so that no environment variable can steer them; the twin built with
# the hooks holds them, which shows that the search finds them where they are.
#
#   no_test_hooks.sh TWIN PROGRAM...
set -euo pipefail
pattern='VLM_TEST_|V\x00L\x00M\x00_\x00T\x00E\x00S\x00T\x00_'
holds() { LC_ALL=C grep -qaP "$pattern" "$1"; }
twin=$1
shift
holds "$twin" || { echo "$twin: the hooks' twin holds no hook name: the check finds nothing" >&2; exit 1; }
status=0
for program in "$@"; do
  if holds "$program"; then
    echo "$program holds a test hook's name:" >&2
    LC_ALL=C grep -aoP 'VLM_TEST_[A-Z_]*' "$program" | sort -u >&2 || true
    status=1
  else
    echo "$(basename "$program"): no test hook"
  fi
done
exit $status
