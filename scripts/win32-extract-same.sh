#!/usr/bin/env bash
# The same archives extracted by vlmzip on Linux and by vlmzip.exe under wine64: both
# machines must end with the same exit status and the same files, byte for byte, with the
# same modification times. The archives: a made tree of a few hundred small files in
# folders with times spread over years and a branch deeper than 300 characters, with one
# thread and with four on each machine; the real-world fixtures (old archivers, damaged and
# encrypted ones, UTF-8 names) with as many threads as the machine has cores (a few minutes).
#
#   scripts/win32-extract-same.sh [WINDOWS_BUILD] [LINUX_BUILD]   (default build-win64 build)
set -euo pipefail
cd "$(dirname "$0")/.."
win_build=${1:-build-win64}
linux_build=${2:-build}
[[ $win_build == /* ]] || win_build=$PWD/$win_build
[[ $linux_build == /* ]] || linux_build=$PWD/$linux_build
work=$win_build/extract-same
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/wine-prefix
trap '"$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k 2>/dev/null || true' EXIT
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# A tree as programs ship it, zipped with the host's zip: text and binary files of a few
# bytes to a few dozen kilobytes, an empty file, empty and nested folders, times from 1985
# to 2030 on odd and even seconds.
made=$work/made
mkdir -p "$made/src/docs/empty" "$made/src/lib/a/b/c" "$made/src/bin"
for i in $(seq 0 299); do
  case $((i % 3)) in 0) dir=docs ;; 1) dir=lib/a/b/c ;; *) dir=bin ;; esac
  file=$made/src/$dir/f$i.$((i % 2 == 0 ? 0 : 1))
  od -An -tx1 -N $((i * 97 % 10000)) /dev/urandom >"$file"
  ((i % 7 == 0)) && head -c $((i * 13)) /dev/urandom >>"$file"
  touch -d "@$((473385600 + i * 4730011))" "$file"
done
: >"$made/src/docs/empty.txt"
# A tree deeper than the old 260-character limit of Windows paths: a program's sources or
# documentation nest that deep, and Windows extracts them only through the long form.
deep=$made/src/deep
for level in $(seq 1 12); do deep=$deep/level-$level-of-a-deep-source-tree; done
mkdir -p "$deep"
printf 'found at the bottom\r\n' >"$deep/readme.txt"
touch -d "@1700000000" "$deep/readme.txt"
(cd "$made/src" && zip -q -r -X ../made.zip .)

archives=("$made/made.zip")
for archive in ../shared/fixtures/zip/real/*; do
  [[ $archive == *.expect ]] || archives+=("$(realpath "$archive")")
done

# Each file as "path size sha256 mtime", each folder as "path/", sorted.
listing() {
  (cd "$1" && find . -mindepth 1 -type d -printf '%P/\n' && find . -type f -printf '%P\n' |
    while IFS= read -r f; do
      printf '%s %s %s %s\n' "$f" "$(stat -c %s "$f")" "$(sha256sum <"$f" | cut -c1-64)" "$(stat -c %Y "$f")"
    done) | LC_ALL=C sort
}

failed=0
n=0
for archive in "${archives[@]}"; do
  n=$((n + 1))
  thread_counts=(default)
  [[ $archive == "$made/made.zip" ]] && thread_counts=(1 4)
  for threads in "${thread_counts[@]}"; do
    out_l=$work/l$n-$threads out_w=$work/w$n-$threads
    mkdir -p "$out_l" "$out_w"
    status_l=0 status_w=0
    option=()
    [[ $threads == default ]] || option=(--threads "$threads")
    "$linux_build/bin/vlmzip" extract "${option[@]}" "$archive" "$out_l" >/dev/null 2>&1 || status_l=$?
    scripts/wine-run.sh "$win_build/bin/vlmzip.exe" extract "${option[@]}" "$(winpath "$archive")" \
      "$(winpath "$out_w")" >/dev/null 2>&1 </dev/null || status_w=$?
    name=$(basename "$archive")
    if [[ $status_l != "$status_w" ]]; then
      echo "$name, $threads threads: exit status $status_l on Linux, $status_w on Windows" >&2
      failed=1
    fi
    if ! diff -u <(listing "$out_l") <(listing "$out_w") >"$work/diff-$n-$threads"; then
      echo "$name, $threads threads: the machines differ (- Linux, + Windows):" >&2
      head -20 "$work/diff-$n-$threads" >&2
      failed=1
    fi
  done
done
if ((failed)); then exit 1; fi
echo "win32-extract-same: ${#archives[@]} archives extracted alike by both machines"
