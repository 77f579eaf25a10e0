#!/usr/bin/env bash
# The whole benchmark in one run, each figure a ratio against its peer with its goal:
# decoding against libdeflate and zlib, extraction against bsdtar and unzip (one folder of
# 3,000 files, a deep tree of real files, one 1 GB member, the peak memory), an installation
# against unzip -qo of the same archives, and the host calls of one line of the log.
# The Windows build's extraction of the same archives runs under wine64, for information, when
# its vlmzip.exe is there.
# Usage: bench/run.sh [BUILD_DIR] [SCRATCH_DIR]
#   BUILD_DIR: default build-release (cmake -DCMAKE_BUILD_TYPE=Release -DVLM_BENCH=ON);
#   needs bsdtar (libarchive-tools), unzip, zip, strace, libdeflate-dev at configure time.
#   VLM_WINDOWS_VLMZIP: the Windows program, default build-win64/bin/vlmzip.exe
#   (scripts/build-windows.sh win64).
set -euo pipefail
bin=${1:-build-release}/bin
scratch=${2:-/tmp}
windows=${VLM_WINDOWS_VLMZIP:-build-win64/bin/vlmzip.exe}
work=$(mktemp -d "$scratch/vlm-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ -f $windows ]]; then
  "$bin/unzip_bench" --windows "$(realpath "$windows")" "$scratch"
else
  "$bin/unzip_bench" "$scratch"
  echo "3. Extraction by the Windows build under wine64: skipped, no $windows"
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
  printf "   %.2f host calls per line (goal: <= 4)\n", (l - b) / 2000 }'
