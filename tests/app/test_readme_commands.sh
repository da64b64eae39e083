#!/usr/bin/env bash
# The README's commands and the examples of --help, run as a user types
# them from the clone's root, with nothing made by hand first.
#
#   bash test_readme_commands.sh README.md PROGRAM DEMO_ROM
#
# Every line of the README's code blocks is read. A command of the program
# (build/zarquex ..., or a part of a chain such as `cmake ... && build/zarquex
# ...`) runs in a fresh folder that stands for the clone's root: build/ there
# holds a copy of PROGRAM and DEMO_ROM, and HOME holds the demo ROM as the
# user's own dump (~/roms/vektorion.bin). It must end with status 0 and say
# nothing on standard error. The build, install, package and benchmark
# commands are named here and left out: CI builds, tests, installs and
# packages (.ci/run), and the benchmarks take minutes. A line of any other
# kind fails the test, so that a new example is either
# run or put on that list on purpose. Then the examples of `build/zarquex
# --help` run the same way.
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: bash test_readme_commands.sh README.md PROGRAM DEMO_ROM" >&2
  exit 2
fi
README=$1
PROGRAM=$2
DEMO=$3
for file in "$README" "$PROGRAM" "$DEMO"; do
  [ -f "$file" ] || { echo "FAIL: no file '$file'"; exit 1; }
done

SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
ROOT=$SCRATCH/clone
mkdir -p "$ROOT/build" "$SCRATCH/home/roms"
cp "$PROGRAM" "$ROOT/build/zarquex"
cp "$DEMO" "$ROOT/build/demo.rom"
cp "$DEMO" "$SCRATCH/home/roms/vektorion.bin"

failed=0
ran=0

# run TEXT: one command as typed, in the clone's root.
run() {
  ran=$((ran + 1))
  (cd "$ROOT" && HOME="$SCRATCH/home" bash -c "$1") >"$SCRATCH/out" 2>"$SCRATCH/err"
  local status=$?
  if [ "$status" -ne 0 ] || [ -s "$SCRATCH/err" ]; then
    echo "FAIL: '$1': status $status, stderr: $(head -c 400 "$SCRATCH/err")"
    failed=$((failed + 1))
  else
    echo "PASS: $1"
  fi
}

# The lines of the code blocks: indented by four blanks after a blank line
# (and the lines that follow them), or between ``` fences.
code_lines() {
  awk '
    /^```/ { fenced = !fenced; next }
    fenced { print; next }
    /^    [^ ]/ && (blank || inblock) { sub(/^    /, ""); print; inblock = 1; blank = 0; next }
    { inblock = 0; blank = ($0 ~ /^[[:space:]]*$/) }
  ' "$README"
}

while IFS= read -r line; do
  [ -n "$line" ] || continue
  case $line in
    # Synopses and samples of what the program prints, not commands.
    "zarquex [OPTIONS]"* | "zarquex --list ROM" | "zarquex --import MAP ROM OUT" | "zarquex: "* | "level "*) continue ;;
  esac
  # A chain runs the program's parts; the build before them is left out.
  program_parts=()
  unknown=""
  rest=$line
  while [ -n "$rest" ]; do
    part=${rest%% && *}
    if [ "$part" = "$rest" ]; then rest=""; else rest=${rest#* && }; fi
    case $part in
      build/zarquex\ *) program_parts+=("$part") ;;
      "cmake "* | "ctest "* | "cd build-release && cpack" | "cd build-release" | cpack | "apt-get install "* | \
        "build/bench/zarquex-mapbench "* | "python3 bench/page_bench.py "*)
        echo "not run here (build, install, package or benchmark): $part" ;;
      *) unknown=$part ;;
    esac
  done
  if [ -n "$unknown" ]; then
    echo "FAIL: the README's command '$line' is of no kind this test knows ('$unknown')"
    failed=$((failed + 1))
    continue
  fi
  for part in "${program_parts[@]}"; do run "$part"; done
done < <(code_lines)

# The help's examples, as the help shows them when called from the root.
help=$(cd "$ROOT" && build/zarquex --help)
examples=$(printf '%s\n' "$help" | awk '/^Examples:/ { on = 1; next } on && /^$/ { on = 0 } on { sub(/^  /, ""); print }')
if [ -z "$examples" ]; then
  echo "FAIL: --help shows no examples"
  failed=$((failed + 1))
fi
while IFS= read -r example; do
  [ -n "$example" ] && run "$example"
done <<<"$examples"

echo "readme commands: $ran run, $failed failed"
[ "$ran" -gt 0 ] && [ "$failed" -eq 0 ]
