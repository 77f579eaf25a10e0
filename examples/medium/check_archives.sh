#!/usr/bin/env bash
# Checks a medium before it ships: every archive that its setup.idf names must be on the
# medium and whole (each member decodes to its size and CRC), as `vlmzip test` finds it.
# An installation from a medium with a damaged archive would stop half-way on the user's
# machine; here it stops the build instead.
#
#   check_archives.sh MEDIUM_DIR VLMZIP
set -euo pipefail

medium=$1 vlmzip=$2

# The "Archive" keys as the installer reads them: the name before the first "=", compared
# without regard to the case of a-z and without trimming; the value a comma-separated list
# whose pieces are trimmed, empty pieces skipped. The file is code page 1251 with CR LF.
mapfile -t archives < <(iconv -f CP1251 -t UTF-8 "$medium/setup.idf" | tr -d '\r' | awk '
  {
    eq = index($0, "=")
    if (eq == 0 || toupper(substr($0, 1, eq - 1)) != "ARCHIVE") next
    n = split(substr($0, eq + 1), pieces, ",")
    for (i = 1; i <= n; i++) {
      gsub(/^[ \t]+|[ \t]+$/, "", pieces[i])
      if (pieces[i] != "") print pieces[i]
    }
  }' | sort -u)

if ((${#archives[@]} == 0)); then
  echo "check_archives: $medium/setup.idf names no archive" >&2
  exit 1
fi

failed=0
for name in "${archives[@]}"; do
  path=$medium/${name//\\//}
  if [[ ! -f $path ]]; then
    echo "check_archives: $name: named by setup.idf but not on the medium" >&2
    failed=1
  elif ! "$vlmzip" test "$path" >/dev/null; then
    echo "check_archives: $name: damaged (vlmzip test failed)" >&2
    failed=1
  fi
done
exit $failed
