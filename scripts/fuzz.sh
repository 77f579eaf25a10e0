#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly from its committed seeds.
# Usage: scripts/fuzz.sh [TOTAL_SECONDS]   (shared among the targets, at least 5 s each)
set -euo pipefail
cd "$(dirname "$0")/.."

total=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVLM_FUZZ=ON -DVLM_WITH_QT=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"

mapfile -t targets < <(find build-fuzz/fuzz -maxdepth 1 -type f -executable -printf '%f\n' | sort)
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets"
  exit 0
fi
each=$((total / ${#targets[@]}))
((each < 5)) && each=5

failed=0
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  seeds=fuzz/corpus/$t
  mkdir -p "$work/corpus"
  dirs=("$work/corpus")
  [[ -d $seeds ]] && dirs+=("$seeds")
  echo "fuzzing $t for ${each}s"
  if ! build-fuzz/fuzz/"$t" -max_total_time="$each" -print_final_stats=1 \
      -artifact_prefix="$work/" "${dirs[@]}" >"$work/log" 2>&1; then
    echo "FUZZ FAILURE in $t:"
    tail -60 "$work/log"
    failed=1
  else
    grep -E "stat::number_of_executed_units" "$work/log" | sed "s/^/  $t /" || true
  fi
  rm -rf "$work"
done
exit $failed
