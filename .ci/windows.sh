#!/usr/bin/env bash
# The Windows build: cross-compiles zarquex.exe and the test runners with
# MinGW-w64 (Release, warnings as errors), packs the .zip, runs the unit tests
# under Wine, then runs zarquex.exe under Wine on the demo ROM and compares it
# with the Linux build.
#
#   bash .ci/windows.sh LINUX_BUILD_DIR
#
# LINUX_BUILD_DIR is a finished Linux build (its zarquex and demo.rom are the
# reference). The Windows build goes to build-windows (the
# "windows-cross" preset), or to $ZARQUEX_WINDOWS_BUILD_DIR when set. Every
# check prints one PASS or FAIL line; the script exits 1 if any failed.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash .ci/windows.sh LINUX_BUILD_DIR" >&2
  exit 2
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
LINUX_BUILD=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: windows: no Linux build directory '$1'"; exit 1; }
BUILD=${ZARQUEX_WINDOWS_BUILD_DIR:-$ROOT/build-windows}
JOBS=$(nproc 2>/dev/null || echo 2)

passed=0
failed=0
pass() { echo "PASS: windows: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: windows: $*"; failed=$((failed + 1)); }
finish() {
  echo "windows: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

# ---- packages --------------------------------------------------------------
# Debian 12 names. wine (the launcher) and wine64 (the 64-bit loader) are
# enough for 64-bit console programs; no 32-bit multiarch is needed.
PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 googletest cmake ninja-build)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"; }; then
    fail "could not install ${missing[*]}"
    finish
  fi
fi

# ---- cross build -----------------------------------------------------------
echo "== cross build (MinGW-w64) in $BUILD"
cd "$ROOT"
mkdir -p "$BUILD"
if ! cmake --preset windows-cross -B "$BUILD" >"$BUILD/configure.log" 2>&1; then
  tail -n 30 "$BUILD/configure.log"
  fail "configure (cmake --preset windows-cross)"
  finish
fi
grep -E 'left out' "$BUILD/configure.log" | sed 's/^-- /note: windows: /'
if cmake --build "$BUILD" -j"$JOBS"; then
  pass "cross build of zarquex.exe and the test runners"
else
  fail "cross build"
  finish
fi
# newest FILE...: the most recently built of the files that exist (the
# program has lived both at the top of the build tree and in app/).
newest() { ls -t "$@" 2>/dev/null | head -n 1; }
EXE=$(newest "$BUILD/zarquex.exe" "$BUILD/app/zarquex.exe")
if [ -z "$EXE" ]; then
  fail "no zarquex.exe in $BUILD after the build"
  finish
fi

# ---- the .zip ---------------------------------------------------------------
echo "== cpack: the Windows .zip"
rm -f "$BUILD"/zarquex-*.zip
ZIP=
if (cd "$BUILD" && cpack -G ZIP) >"$BUILD/cpack.log" 2>&1; then
  ZIP=$(ls "$BUILD"/zarquex-*.zip 2>/dev/null | head -n 1)
fi
if [ -z "$ZIP" ]; then
  tail -n 20 "$BUILD/cpack.log"
  fail "cpack -G ZIP made no .zip"
else
  # Inside its one top folder, the program and the README, nothing else.
  files=$(cd "$BUILD" && cmake -E tar tf "$ZIP" | grep -v '/$' | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
  if [ "$files" = "README.md zarquex.exe " ]; then
    pass "$(basename "$ZIP") holds zarquex.exe and README.md"
  else
    fail "$(basename "$ZIP") holds: $files"
  fi
fi

# ---- Wine ------------------------------------------------------------------
export WINEPREFIX=$BUILD/wineprefix WINEDEBUG=-all WINEARCH=win64
# Wine's background programs keep the output handles of whoever starts them
# and outlive it; start them here, detached from our output, and stop them
# at the end.
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
echo "== Wine: $(wine --version 2>&1)"
wineserver -p30 </dev/null >/dev/null 2>&1
if ! timeout 300 wineboot --init </dev/null >"$BUILD/wineboot.log" 2>&1; then
  fail "Wine could not start a prefix in $WINEPREFIX; its log:"
  tail -n 20 "$BUILD/wineboot.log"
  finish
fi

# Unit tests: every test runner the cross build made, each in one Wine run.
echo "== unit tests under Wine"
# Each folder has its runner test_FOLDER; some also have runners of their
# own for parts that build where the main one does not.
for dir in "$ROOT"/tests/*/; do
  folder=$(basename "$dir")
  compgen -G "$dir/test_*.cpp" >/dev/null || continue
  [ -f "$BUILD/tests/$folder/test_$folder.exe" ] || echo "note: windows: test_$folder is not part of the Windows build"
  for runner in "$BUILD/tests/$folder"/test_*.exe; do
    [ -f "$runner" ] || continue
    name=$(basename "$runner" .exe)
    log=$BUILD/$name.wine.log
    (cd "$BUILD" && timeout 900 wine "$runner" --gtest_brief=1 >"$log" 2>&1)
    rc=$?
    summary=$(grep -E '^\[==========\] [0-9]+ tests? from' "$log" | tail -n 1)
    if [ $rc -eq 0 ] && grep -q '^\[  PASSED  \]' "$log"; then
      pass "$name: ${summary#\[==========\] }"
    else
      tail -n 40 "$log"
      fail "$name (exit $rc): ${summary#\[==========\] }"
    fi
  done
done

# ---- zarquex.exe against the Linux build ----------------------------------
echo "== zarquex.exe on the demo ROM"
LINUX_EXE=$(newest "$LINUX_BUILD/zarquex" "$LINUX_BUILD/app/zarquex")
DEMO=$LINUX_BUILD/demo.rom
if [ -z "$LINUX_EXE" ] || [ ! -f "$DEMO" ]; then
  fail "the Linux build in $LINUX_BUILD has no zarquex or demo.rom to compare with"
  finish
fi
# The cross build made its own demo ROM, with the Windows build of the packer
# and ROM builder run under Wine.
if [ -f "$BUILD/demo.rom" ]; then
  if cmp -s "$BUILD/demo.rom" "$DEMO"; then
    pass "demo ROM made by the Windows build of the ROM tools is byte-identical to Linux's"
  else
    fail "demo ROM made by the Windows build differs from Linux's"
  fi
fi
# Each program runs from a copy in a directory of its own, so that the
# picture it writes beside itself lands there; the Windows directory and the
# ROM's have blanks in their names.
WORK=$BUILD/e2e
rm -rf "$WORK"
mkdir -p "$WORK/linux" "$WORK/windows app" "$WORK/rom dir"
cp "$LINUX_EXE" "$WORK/linux/zarquex"
cp "$EXE" "$WORK/windows app/zarquex.exe"
cp "$DEMO" "$WORK/rom dir/demo rom.bin"

# run_windows NAME COMMAND-LINE-ARGUMENTS: runs zarquex.exe with exactly this
# command-line text after the program name (through a batch file, so that
# quotes and blanks reach GetCommandLineA as written); output to NAME.out,
# NAME.err, exit status to NAME.rc.
run_windows() {
  printf '@"windows app\\zarquex.exe" %s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$2" >"$WORK/$1.bat"
  (cd "$WORK" && timeout 300 wine cmd /c "$1.bat" >"$1.out" 2>"$1.err"; echo $? >"$1.rc")
}
# run_linux NAME ARGS...: the Linux program, same files.
run_linux() {
  local name=$1
  shift
  (cd "$WORK" && timeout 300 ./linux/zarquex "$@" >"$name.out" 2>"$name.err"; echo $? >"$name.rc")
}
same_file() { cmp -s "$1" "$2"; }

# map CHECK LINUX-ARGS WINDOWS-COMMAND-LINE PNG-NAME
map() {
  local check=$1 linux_args=$2 windows_line=$3 png=$4
  # shellcheck disable=SC2086
  run_linux "linux-$check" "rom dir/demo rom.bin" $linux_args
  run_windows "windows-$check" "$windows_line"
  local lrc wrc
  lrc=$(cat "$WORK/linux-$check.rc") wrc=$(cat "$WORK/windows-$check.rc")
  if [ "$lrc" != 0 ] || [ ! -f "$WORK/linux/$png" ]; then
    fail "$check: the Linux reference run failed (exit $lrc): $(head -c 300 "$WORK/linux-$check.err")"
    return
  fi
  if [ "$wrc" != 0 ]; then
    fail "$check: zarquex.exe $windows_line exited $wrc: $(head -c 300 "$WORK/windows-$check.err")"
  elif [ ! -f "$WORK/windows app/$png" ]; then
    fail "$check: zarquex.exe $windows_line wrote no $png beside itself"
  elif ! same_file "$WORK/linux/$png" "$WORK/windows app/$png"; then
    fail "$check: $png differs from the Linux build's ($(stat -c %s "$WORK/windows app/$png") vs $(stat -c %s "$WORK/linux/$png") bytes)"
  elif ! same_file "$WORK/linux-$check.out" "$WORK/windows-$check.out"; then
    fail "$check: console text differs from the Linux build's"
    od -c "$WORK/windows-$check.out" | head -n 8
  else
    pass "$check: zarquex.exe $windows_line -> $png byte-identical to Linux ($(stat -c %s "$WORK/linux/$png") bytes), same console text"
  fi
}

map level7-plane-a "7 A" '"rom dir\demo rom.bin" 7 A' Level_07_PlaneA.png
# Runs of blanks and a tab between the arguments, a lower-case plane.
map level2-plane-b "2 b" "$(printf '  "rom dir\\demo rom.bin"\t 2   b')" Level_02_PlaneB.png

# The console text of a finished map, byte for byte.
expected=$(printf '\r\nPlease wait%s\r\nDone!\r\n' "$(printf '.%.0s' $(seq 32))" | od -An -c)
if [ "$(od -An -c "$WORK/windows-level7-plane-a.out")" = "$expected" ]; then
  pass "progress text: CR LF line ends, 32 dots"
else
  fail "progress text of zarquex.exe is not the expected bytes"
fi

# Without its quotes the ROM path falls apart into more arguments: usage.
run_linux usage-linux
run_windows usage-unquoted 'rom dir\demo rom.bin 7 A'
run_windows usage-none ''
if [ "$(cat "$WORK/usage-none.rc")" = 2 ] && [ "$(cat "$WORK/usage-unquoted.rc")" = 2 ] &&
  same_file "$WORK/usage-linux.out" "$WORK/usage-none.out" &&
  same_file "$WORK/usage-linux.out" "$WORK/usage-unquoted.out"; then
  pass "usage text (no arguments; unquoted path with blanks): exit 2, same bytes as Linux"
else
  fail "usage text: exits $(cat "$WORK/usage-none.rc") and $(cat "$WORK/usage-unquoted.rc"), expected 2; or text differs from Linux"
fi

# An output name taken by a directory: one message, exit 1, nothing left.
mkdir "$WORK/windows app/Level_03_PlaneA.png"
run_windows blocked '"rom dir\demo rom.bin" 3 A'
leftovers=$(find "$WORK/windows app" -name '*.tmp' | wc -l)
if [ "$(cat "$WORK/blocked.rc")" = 1 ] && [ -s "$WORK/blocked.err" ] && [ "$leftovers" = 0 ] &&
  [ -d "$WORK/windows app/Level_03_PlaneA.png" ]; then
  pass "output blocked by a directory: exit 1, '$(tr -d '\r\n' <"$WORK/blocked.err")', no temporary file left"
else
  fail "output blocked by a directory: exit $(cat "$WORK/blocked.rc"), stderr '$(cat "$WORK/blocked.err")', $leftovers temporary files"
fi

# Options: -o with a folder whose name has a blank, and --version.
mkdir -p "$WORK/out dir"
run_windows option-o '-o "out dir" "rom dir\demo rom.bin" 7 A'
if [ "$(cat "$WORK/option-o.rc")" = 0 ] && same_file "$WORK/out dir/Level_07_PlaneA.png" "$WORK/linux/Level_07_PlaneA.png"; then
  pass "-o \"out dir\": the picture in that folder, byte-identical to Linux"
else
  fail "-o \"out dir\": exit $(cat "$WORK/option-o.rc"), stderr '$(cat "$WORK/option-o.err")'"
fi
run_linux version-linux --version
run_windows version-windows --version
# Each with its system's line end: CR LF on Windows, LF on Linux.
if [ "$(cat "$WORK/version-windows.rc")" = 0 ] &&
  [ "$(od -An -c "$WORK/version-windows.out")" = "$(printf '%s\r\n' "$(cat "$WORK/version-linux.out")" | od -An -c)" ]; then
  pass "--version: $(tr -d '\r\n' <"$WORK/version-windows.out"), as on Linux, ended by CR LF"
else
  fail "--version: exit $(cat "$WORK/version-windows.rc"), '$(cat "$WORK/version-windows.out")'"
fi

finish
