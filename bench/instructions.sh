#!/usr/bin/env bash
# Counts the instructions of decoding the benchmark corpora (40 MB each) with CRC-32 under
# callgrind, ours (in memory, and streaming into a sink that takes the CRC as the reader's
# does) against libdeflate's, and prints the ratios. Unlike time on a shared machine, the
# counts repeat exactly. Goals: in memory at most 1.10, streaming at most 1.0 on the text.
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
    printf "   %-6s libdeflate %d  memory %d (%.2f)  streaming %d (%.2f)\n", c, p, m, m / p, s, s / p
    printf "     goal: memory <= 1.10 %s", (m / p <= 1.10 ? "met" : "NOT met")
    if (c == "text") printf ", streaming <= 1.00 %s", (s / p <= 1.00 ? "met" : "NOT met")
    printf "\n" }'
done
