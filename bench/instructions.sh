#!/usr/bin/env bash
# Counts the instructions of decoding the benchmark corpora with CRC-32 under callgrind, ours
# (in memory and streaming) against libdeflate's, and prints the ratios. Unlike time on a
# shared machine, the counts repeat exactly. Goal: in memory at most 1.10.
# Usage: bench/instructions.sh [BUILD_DIR]   (default build-release, -DVLM_BENCH=ON with libdeflate)
set -euo pipefail
bench=${1:-build-release}/bin/unzip_bench
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" --prepare "$dir"

# Instructions spent inside DecodeOnce: the decoding and the CRC, not the reading of files.
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect='*DecodeOnce*' \
    "$bench" --once "$1" "$2" "$dir" 2>&1 | awk '/Collected/ { print $4 }'
}

for corpus in text binary; do
  peer=$(count libdeflate "$corpus")
  memory=$(count memory "$corpus")
  streaming=$(count streaming "$corpus")
  awk -v c="$corpus" -v p="$peer" -v m="$memory" -v s="$streaming" 'BEGIN {
    printf "%-6s libdeflate %d  memory %d (%.2f)  streaming %d (%.2f)\n", c, p, m, m / p, s, s / p }'
done
