#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60), starting from
# the seed corpus in fuzz/corpus/<target>. New inputs go to a scratch corpus, so the seeds in
# the repository stay as they are; a crash leaves its input in the current folder and fails.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKELPIN_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --parallel >/dev/null
# Without names, every target that the build made (CMake's kelpin_fuzz_target puts them here).
if [ "${#targets[@]}" -eq 0 ]; then
  for program in build-fuzz/fuzz/*; do
    [ -x "$program" ] && targets+=("$(basename "$program")")
  done
fi
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets were built" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  log="$scratch/$target.log"
  if ! "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      "$scratch/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "$target: FAILED" >&2
    exit 1
  fi
  runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  corpus=$(ls "$scratch/$target" | wc -l)
  echo "$target: ${seconds} s, ${runs} executions, ${corpus} new corpus inputs, no failure"
done
