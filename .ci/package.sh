#!/usr/bin/env bash
# The packages, as a packager and a user meet them: installs a finished build
# with `cmake --install` into a scratch prefix and checks what lands there
# and that the copy there counts as installed (as the unpacked .tar.gz does),
# makes the .deb and the .tar.gz with cpack, installs the .deb with dpkg -i
# and draws the demo map with the installed zarquex and its installed demo
# ROM from another directory, as root and as an ordinary user (the picture
# lands in the current directory, never in /usr/bin), then removes the
# package again. Debian's lintian checks the .deb.
#
#   bash .ci/package.sh BUILD_DIR
#
# BUILD_DIR is a finished Linux build (its zarquex and demo.rom are the
# reference). Needs root for dpkg -i, dpkg-dev for dpkg-shlibdeps and
# lintian. Every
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

# installed_files PREFIX: the files an install puts under PREFIX (the
# README's pictures as the README names them).
installed_files() {
  printf '%s\n' "$1/bin/zarquex" "$1/share/bash-completion/completions/zarquex" "$1/share/doc/zarquex/README.md" \
    "$1/share/doc/zarquex/copyright" "$1/share/doc/zarquex/changelog.gz" "$1/share/man/man1/zarquex.1.gz" \
    "$1/share/zarquex/demo.rom"
  grep -o 'docs/[A-Za-z0-9_-]*\.png' "$(dirname "$0")/../README.md" | sort -u | sed "s|^|$1/share/doc/zarquex/|"
}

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
    "$(installed_files . | sort)"
else
  cat "$SCRATCH/install.log"
  fail "cmake --install"
fi

# A prefix other than the one the build was configured with is an install
# all the same: run from elsewhere, the copy writes into the current
# directory and nothing into its bin.
mkdir -p "$SCRATCH/prefix-work"
(cd "$SCRATCH/prefix-work" && "$SCRATCH/prefix/bin/zarquex" "$SCRATCH/prefix/share/zarquex/demo.rom" 7 A \
  >"$SCRATCH/prefix.out" 2>"$SCRATCH/prefix.err")
rc=$?
if [ $rc = 0 ] && [ ! -s "$SCRATCH/prefix.err" ] && [ -f "$SCRATCH/prefix-work/Level_07_PlaneA.png" ] &&
  [ "$(ls -A "$SCRATCH/prefix/bin")" = zarquex ]; then
  pass "zarquex installed into another prefix: the picture in the current directory, nothing new in its bin"
else
  fail "zarquex installed into another prefix: exit $rc, stderr '$(cat "$SCRATCH/prefix.err")', current directory: $(ls "$SCRATCH/prefix-work" | tr '\n' ' '), its bin: $(ls "$SCRATCH/prefix/bin" | tr '\n' ' ')"
fi

if command -v groff >/dev/null 2>&1; then
  warnings=$(zcat "$SCRATCH/prefix/share/man/man1/zarquex.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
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
  "$(installed_files ./usr | sort)"
# Debian's own checker: no error and no warning.
if ! command -v lintian >/dev/null 2>&1; then
  fail "lintian is missing (Debian's lintian package)"
elif report=$(lintian --fail-on error,warning "$DEB" 2>&1); then
  pass "lintian reports no error and no warning"
else
  fail "lintian on $(basename "$DEB"):"$'\n'"$report"
fi
depends=$(dpkg-deb -f "$DEB" Depends)
if echo "$depends" | grep -q zlib1g && echo "$depends" | grep -q libc6; then
  pass "dependencies found by dpkg-shlibdeps: $depends"
else
  fail "the .deb's dependencies lack zlib1g or libc6: '$depends'"
fi
top=$(basename "$TGZ" .tar.gz)
expect_files "$(basename "$TGZ")" "$(tar tzf "$TGZ" | grep -v '/$' | sort)" "$(installed_files "$top" | sort)"

# The .tar.gz unpacked is laid out as a prefix, and is installed as well.
mkdir -p "$SCRATCH/tgz" "$SCRATCH/tgz-work"
tar xzf "$TGZ" -C "$SCRATCH/tgz"
(cd "$SCRATCH/tgz-work" && "$SCRATCH/tgz/$top/bin/zarquex" -q "$SCRATCH/tgz/$top/share/zarquex/demo.rom" 7 A \
  2>"$SCRATCH/tgz.err")
rc=$?
if [ $rc = 0 ] && [ ! -s "$SCRATCH/tgz.err" ] && [ -f "$SCRATCH/tgz-work/Level_07_PlaneA.png" ] &&
  [ "$(ls -A "$SCRATCH/tgz/$top/bin")" = zarquex ]; then
  pass "the unpacked .tar.gz: the picture in the current directory, nothing new in its bin"
else
  fail "the unpacked .tar.gz: exit $rc, stderr '$(cat "$SCRATCH/tgz.err")', current directory: $(ls "$SCRATCH/tgz-work" | tr '\n' ' ')"
fi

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

# The installed copy writes into the current directory, even as root, who
# could write into /usr/bin: nothing may land there that no package owns.
if cmp -s /usr/share/zarquex/demo.rom "$BUILD/demo.rom"; then
  pass "the installed demo ROM is the build's"
else
  fail "/usr/share/zarquex/demo.rom is missing or differs from the build's"
fi
usr_bin_before=$(ls -A /usr/bin)
mkdir -p "$SCRATCH/root"
(cd "$SCRATCH/root" && "$ZARQUEX" /usr/share/zarquex/demo.rom 7 A >"$SCRATCH/root.out" 2>"$SCRATCH/root.err")
rc=$?
if [ $rc = 0 ] && [ ! -s "$SCRATCH/root.err" ] && grep -q 'Done!' "$SCRATCH/root.out" &&
  cmp -s "$SCRATCH/root/Level_07_PlaneA.png" "$SCRATCH/reference/Level_07_PlaneA.png" &&
  [ "$(ls -A /usr/bin)" = "$usr_bin_before" ]; then
  pass "installed zarquex as root: the picture in the current directory, nothing new in /usr/bin"
else
  fail "installed zarquex as root: exit $rc, stderr '$(cat "$SCRATCH/root.err")', current directory: $(ls "$SCRATCH/root"), new in /usr/bin: $(comm -13 <(echo "$usr_bin_before") <(ls -A /usr/bin) | tr '\n' ' ')"
  rm -f /usr/bin/Level_07_PlaneA.png
fi

# The whole game follows the same rule.
mkdir -p "$SCRATCH/root-all"
(cd "$SCRATCH/root-all" && "$ZARQUEX" -q --all --levels 7 /usr/share/zarquex/demo.rom >"$SCRATCH/root-all.out" 2>"$SCRATCH/root-all.err")
rc=$?
if [ $rc = 0 ] && [ ! -s "$SCRATCH/root-all.err" ] &&
  cmp -s "$SCRATCH/root-all/Level_07_PlaneA.png" "$SCRATCH/reference/Level_07_PlaneA.png" &&
  [ "$(ls -A /usr/bin)" = "$usr_bin_before" ]; then
  pass "installed zarquex --all as root: the pictures in the current directory, nothing new in /usr/bin"
else
  fail "installed zarquex --all as root: exit $rc, stderr '$(cat "$SCRATCH/root-all.err")', current directory: $(ls "$SCRATCH/root-all"), new in /usr/bin: $(comm -13 <(echo "$usr_bin_before") <(ls -A /usr/bin) | tr '\n' ' ')"
  rm -f /usr/bin/Level_07_Plane*.png
fi

# And as an ordinary user, with no message.
if command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
  chmod 777 "$SCRATCH/user"
  (cd "$SCRATCH/user" && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    "$ZARQUEX" demo.rom 7 A >"$SCRATCH/user.out" 2>"$SCRATCH/user.err")
  rc=$?
  if [ $rc = 0 ] && [ ! -s "$SCRATCH/user.err" ] &&
    cmp -s "$SCRATCH/user/Level_07_PlaneA.png" "$SCRATCH/reference/Level_07_PlaneA.png" &&
    grep -q 'Done!' "$SCRATCH/user.out"; then
    pass "installed zarquex as an ordinary user: the picture in the current directory, no message"
  else
    fail "installed zarquex as an ordinary user: exit $rc, stderr '$(cat "$SCRATCH/user.err")'"
  fi
else
  echo "note: package: no setpriv or no user nobody: the ordinary user's run is left out"
fi

# The completion loads into bash and completes the options.
if bash -c 'source /usr/share/bash-completion/completions/zarquex && COMP_WORDS=(zarquex --ind) COMP_CWORD=1 &&
    _zarquex && [ "${COMPREPLY[*]}" = --indexed ] && COMP_WORDS=(zarquex --priority "") COMP_CWORD=2 &&
    _zarquex && [ "${COMPREPLY[*]}" = "low high" ]' 2>"$SCRATCH/completion.err"; then
  pass "the bash completion completes --ind to --indexed, and the values of --priority"
else
  fail "the bash completion: $(cat "$SCRATCH/completion.err")"
fi

if dpkg -r zarquex >/dev/null 2>&1 && [ ! -e "$ZARQUEX" ]; then
  installed=no
  pass "dpkg -r removes it again"
else
  fail "dpkg -r zarquex"
fi

finish
