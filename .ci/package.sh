#!/usr/bin/env bash
# The packages, as a packager and a user meet them: installs a finished build
# with `cmake --install` into a scratch prefix and checks what lands there,
# makes the .deb and the .tar.gz with cpack, installs the .deb with dpkg -i
# and draws the demo map with the installed zarquex from another directory,
# then removes the package again.
#
#   bash .ci/package.sh BUILD_DIR
#
# BUILD_DIR is a finished Linux build (its zarquex and demo.rom are the
# reference). Needs root for dpkg -i, and dpkg-dev for dpkg-shlibdeps. Every
# check prints one PASS or FAIL line; the script exits 1 if any failed.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash .ci/package.sh BUILD_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: package: no build directory '$1'"; exit 1; }

passed=0
failed=0
pass() { echo "PASS: package: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: package: $*"; failed=$((failed + 1)); }
finish() {
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit $?
}

SCRATCH=$(mktemp -d)
installed=no
cleanup() {
  [ "$installed" = yes ] && dpkg -r zarquex >/dev/null 2>&1
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
# The user "nobody" must reach the scratch files.
chmod 755 "$SCRATCH"

# expect_files WHAT ACTUAL WANTED: the sorted file lists must match.
expect_files() {
  if [ "$2" = "$3" ]; then
    pass "$1: $(echo "$2" | tr '\n' ' ')"
  else
    fail "$1 holds"$'\n'"$2"$'\n'"instead of"$'\n'"$3"
  fi
}

# ---- cmake --install ---------------------------------------------------------
echo "== cmake --install into a scratch prefix"
if cmake --install "$BUILD" --prefix "$SCRATCH/prefix" >"$SCRATCH/install.log" 2>&1; then
  expect_files "cmake --install" "$(cd "$SCRATCH/prefix" && find . -type f | sort)" \
    "$(printf '%s\n' ./bin/zarquex ./share/doc/zarquex/README.md ./share/man/man1/zarquex.1)"
else
  cat "$SCRATCH/install.log"
  fail "cmake --install"
fi

if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -Tutf8 -ww -z "$SCRATCH/prefix/share/man/man1/zarquex.1" 2>&1)
  if [ -z "$warnings" ]; then
    pass "the manual page formats without a warning"
  else
    fail "groff warns about the manual page: $warnings"
  fi
fi

# ---- cpack -------------------------------------------------------------------
echo "== cpack: .deb and .tar.gz"
rm -f "$BUILD"/zarquex_*.deb "$BUILD"/zarquex-*.tar.gz
if ! (cd "$BUILD" && cpack -G "DEB;TGZ") >"$SCRATCH/cpack.log" 2>&1; then
  cat "$SCRATCH/cpack.log"
  fail "cpack"
  finish
fi
DEB=$(ls "$BUILD"/zarquex_*.deb 2>/dev/null | head -n 1)
TGZ=$(ls "$BUILD"/zarquex-*.tar.gz 2>/dev/null | head -n 1)
if [ -z "$DEB" ] || [ -z "$TGZ" ]; then
  fail "cpack made no .deb or no .tar.gz"
  finish
fi
expect_files "$(basename "$DEB")" "$(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $NF}' | sort)" \
  "$(printf '%s\n' ./usr/bin/zarquex ./usr/share/doc/zarquex/README.md ./usr/share/man/man1/zarquex.1)"
depends=$(dpkg-deb -f "$DEB" Depends)
if echo "$depends" | grep -q zlib1g && echo "$depends" | grep -q libc6; then
  pass "dependencies found by dpkg-shlibdeps: $depends"
else
  fail "the .deb's dependencies lack zlib1g or libc6: '$depends'"
fi
top=$(basename "$TGZ" .tar.gz)
expect_files "$(basename "$TGZ")" "$(tar tzf "$TGZ" | grep -v '/$' | sort)" \
  "$(printf '%s\n' "$top/bin/zarquex" "$top/share/doc/zarquex/README.md" "$top/share/man/man1/zarquex.1")"

# ---- dpkg -i and the installed program ----------------------------------------
echo "== dpkg -i $(basename "$DEB")"
if [ "$(id -u)" != 0 ]; then
  fail "dpkg -i needs root"
  finish
fi
if ! dpkg -i "$DEB" >"$SCRATCH/dpkg.log" 2>&1; then
  cat "$SCRATCH/dpkg.log"
  fail "dpkg -i"
  finish
fi
installed=yes
ZARQUEX=/usr/bin/zarquex
version=$(dpkg-deb -f "$DEB" Version)
if [ "$("$ZARQUEX" --version | tr -d '\r')" = "zarquex $version" ]; then
  pass "installed $ZARQUEX --version: zarquex $version"
else
  fail "installed $ZARQUEX --version says '$("$ZARQUEX" --version)', the package is $version"
fi

# A map drawn from another directory, written where -o says, byte-identical
# to the build's own.
mkdir -p "$SCRATCH/user/maps" "$SCRATCH/reference"
cp "$BUILD/demo.rom" "$SCRATCH/user/demo.rom"
chmod 644 "$SCRATCH/user/demo.rom"
"$BUILD/zarquex" -o "$SCRATCH/reference" "$BUILD/demo.rom" 7 A >/dev/null
(cd "$SCRATCH/user" && "$ZARQUEX" -o maps demo.rom 7 A >"$SCRATCH/o.out" 2>"$SCRATCH/o.err")
rc=$?
if [ $rc = 0 ] && [ ! -s "$SCRATCH/o.err" ] && cmp -s "$SCRATCH/user/maps/Level_07_PlaneA.png" "$SCRATCH/reference/Level_07_PlaneA.png"; then
  pass "installed zarquex -o maps demo.rom 7 A: the build's own picture, no message"
else
  fail "installed zarquex -o maps: exit $rc, stderr '$(cat "$SCRATCH/o.err")', picture $(ls "$SCRATCH/user/maps")"
fi

# Where an ordinary user may not write beside the program, the picture goes
# into the current directory, with one line on standard error.
if command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
  chmod 777 "$SCRATCH/user"
  (cd "$SCRATCH/user" && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    "$ZARQUEX" demo.rom 7 A >"$SCRATCH/user.out" 2>"$SCRATCH/user.err")
  rc=$?
  if [ $rc = 0 ] && [ "$(wc -l <"$SCRATCH/user.err")" = 1 ] && grep -q "$SCRATCH/user/Level_07_PlaneA.png" "$SCRATCH/user.err" &&
    cmp -s "$SCRATCH/user/Level_07_PlaneA.png" "$SCRATCH/reference/Level_07_PlaneA.png" &&
    [ ! -e /usr/bin/Level_07_PlaneA.png ] && grep -q 'Done!' "$SCRATCH/user.out"; then
    pass "installed zarquex as an ordinary user: picture in the current directory; '$(cat "$SCRATCH/user.err")'"
  else
    fail "installed zarquex as an ordinary user: exit $rc, stderr '$(cat "$SCRATCH/user.err")'"
  fi
else
  echo "note: package: no setpriv or no user nobody: the ordinary user's run is left out"
fi

if dpkg -r zarquex >/dev/null 2>&1 && [ ! -e "$ZARQUEX" ]; then
  installed=no
  pass "dpkg -r removes it again"
else
  fail "dpkg -r zarquex"
fi

finish
