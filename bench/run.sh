#!/usr/bin/env bash
# The whole benchmark in one run, each figure a ratio against its peer with its goal and
# whether it is met: decoding against libdeflate and zlib (time, then instructions under
# callgrind), extraction with one and two threads against bsdtar and unzip (one folder of
# 3,000 files, a tree of 5,000 real files, one 1 GB member, the peak memory with eight
# threads), the Windows build under wine64 against the floor program on the same archives,
# an installation against unzip -qo of the same archives, and the host calls of one line of
# the log.
# Usage: bench/run.sh [BUILD_DIR] [SCRATCH_DIR]
#   BUILD_DIR: default build-release (cmake -DCMAKE_BUILD_TYPE=Release -DVLM_BENCH=ON);
#   needs bsdtar (libarchive-tools), unzip, zip, strace, valgrind, libdeflate-dev at
#   configure time.
#   VLM_WINDOWS_VLMZIP: the Windows program, default build-win64/bin/vlmzip.exe, with
#   windows_floor.exe beside it (scripts/build-windows.sh win64).
set -euo pipefail
build=${1:-build-release}
bin=$build/bin
scratch=${2:-/tmp}
windows=${VLM_WINDOWS_VLMZIP:-build-win64/bin/vlmzip.exe}
work=$(mktemp -d "$scratch/vlm-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ -f $windows && -f $(dirname "$windows")/windows_floor.exe ]]; then
  "$bin/unzip_bench" --windows "$(realpath "$windows")" "$scratch"
else
  "$bin/unzip_bench" "$scratch"
  echo "3. Extraction by the Windows build under wine64: skipped, no $windows with windows_floor.exe beside it"
fi
echo "1b. DEFLATE decoding with CRC-32, instructions under callgrind (ratio: ours / libdeflate)"
if command -v valgrind >/dev/null; then
  bench/instructions.sh "$build"
else
  echo "   skipped: no valgrind"
fi
echo "4. Installation"
"$bin/install_bench" "$work/install" | sed 's/^/   /'

# Host calls of one log line: 2000 lines against none, the difference over 2000.
calls() {
  rm -f "$work/bench.log"
  strace -f -c -o "$work/strace.txt" "$bin/log_bench" "$1" "$work/bench.log"
  awk '$NF == "total" { print $4 }' "$work/strace.txt"  # % time, seconds, usecs/call, calls
}
base=$(calls 0)
lines=$(calls 2000)
echo "5. The installation log"
awk -v b="$base" -v l="$lines" 'BEGIN {
  c = (l - b) / 2000
  printf "   %.2f host calls per line (goal: <= 4 %s)\n", c, (c <= 4 ? "met" : "NOT met") }'
