#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehavior-
# Sanitizer) in their own build directory, writes the seed corpora, and runs
# each target for SECONDS seconds (default 60) on one core. Inputs that found
# new paths are kept in BUILD/fuzz-corpus/<target> for the next run. Any
# crash, sanitizer report, failed check, hang (an input running over 30 s)
# or allocation over 256 MiB is a finding: its input is saved in
# BUILD/fuzz-findings/<target>/ and the script exits 1 after the last target.
#
# Usage: .ci/fuzz.sh [SECONDS] [TARGET...]   (BUILD: $ZARQUEX_FUZZ_BUILD or build-fuzz)
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_lzh_unpack fuzz_lzh_roundtrip fuzz_rom_writeback fuzz_level_render fuzz_png_roundtrip fuzz_block_deflate fuzz_tile_deflate
    fuzz_tiled_map)
fi
build=${ZARQUEX_FUZZ_BUILD:-build-fuzz}

set -e
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DZARQUEX_FUZZ=ON -DZARQUEX_TESTS=OFF -DZARQUEX_BENCH=OFF -DZARQUEX_WERROR=ON
cmake --build "$build" --target fuzz_make_seeds "${targets[@]}"
rm -rf "$build/fuzz-seeds"
"$build/tests/fuzz/fuzz_make_seeds" "$build/fuzz-seeds"
set +e

passed=0
failed=0
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$corpus" "$findings"
  # Long packed inputs mostly repeat what short ones show and cost the
  # decoder time: its inputs are cut to 16 KiB (stated sizes stay free).
  options=()
  [ "$target" = fuzz_lzh_unpack ] && options+=(-max_len=16384)
  echo "== $target: ${seconds} s"
  "$build/tests/fuzz/$target" "${options[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$build/fuzz-seeds/$target" \
    >"$build/fuzz-$target.log" 2>&1
  status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$build/fuzz-$target.log" || true
  if [ $status -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "!! $target found a fault (exit $status); input in $findings/"
    tail -n 60 "$build/fuzz-$target.log"
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
