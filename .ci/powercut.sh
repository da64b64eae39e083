#!/usr/bin/env bash
# A power cut right after a run, on an XFS file system in a loop file:
# `xfs_io -x -c "shutdown -f"` stops the file system where it stands, as a
# cut would, without writing what only sits in memory. After the remount
# every picture a run reported saved must be complete, and every picture
# that was there before the run (and not replaced) still there.
#
#   bash .ci/powercut.sh BUILD_DIR
#
# BUILD_DIR is a finished build (its zarquex and demo.rom are used). Needs
# root, loop devices and xfsprogs. Every check prints one PASS or FAIL line;
# the script exits 1 if any failed.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash .ci/powercut.sh BUILD_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: powercut: no build directory '$1'"; exit 1; }
[ "$(id -u)" = 0 ] || { echo "FAIL: powercut: needs root (a loop mount)"; exit 1; }
for tool in mkfs.xfs xfs_io; do
  command -v "$tool" >/dev/null || { echo "FAIL: powercut: $tool is missing (Debian package xfsprogs)"; exit 1; }
done

WORK=$(mktemp -d)
MNT="$WORK/mnt"
cleanup() {
  mountpoint -q "$MNT" && umount "$MNT"
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir "$MNT" "$WORK/good"
PROGRAM="$BUILD/zarquex"
ROM="$BUILD/demo.rom"
OLD="an older picture"

passed=0
failed=0
pass() { echo "PASS: powercut: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: powercut: $*"; failed=$((failed + 1)); }

truncate -s 320M "$WORK/xfs.img"
mkfs.xfs -q "$WORK/xfs.img" || { fail "mkfs.xfs"; exit 1; }
mount -o loop "$WORK/xfs.img" "$MNT" || { fail "cannot mount a loop file here"; exit 1; }

# The pictures of uninterrupted runs on an ordinary folder.
"$PROGRAM" -q --levels 6,7 --all -o "$WORK/good" "$ROM" || fail "the run on an ordinary folder"

# cut: the power cut, then the file system mounted again.
cut() {
  xfs_io -x -c "shutdown -f" "$MNT"
  umount "$MNT" && mount -o loop "$WORK/xfs.img" "$MNT"
}

# A picture replaced, one made new, one older left alone; each run ends
# with its "Done!", then the cut.
mkdir "$MNT/maps"
printf '%s' "$OLD" >"$MNT/maps/Level_06_PlaneA.png"
printf '%s' "$OLD" >"$MNT/maps/Level_06_PlaneB.png"
sync
out=$("$PROGRAM" -o "$MNT/maps" "$ROM" 6 A && "$PROGRAM" -o "$MNT/maps" "$ROM" 7 A)
status=$?
cut
if [ "$status" -ne 0 ] || [ "$(printf '%s' "$out" | grep -c 'Done!')" -ne 2 ]; then
  fail "single runs: status $status, '$out'"
elif ! cmp -s "$MNT/maps/Level_06_PlaneA.png" "$WORK/good/Level_06_PlaneA.png"; then
  fail "the replaced picture is not the complete new one ($(stat -c %s "$MNT/maps/Level_06_PlaneA.png" 2>&1) bytes)"
elif ! cmp -s "$MNT/maps/Level_07_PlaneA.png" "$WORK/good/Level_07_PlaneA.png"; then
  fail "the new picture is not complete ($(stat -c %s "$MNT/maps/Level_07_PlaneA.png" 2>&1) bytes)"
elif [ "$(cat "$MNT/maps/Level_06_PlaneB.png" 2>/dev/null)" != "$OLD" ]; then
  fail "the older picture is gone"
else
  pass "single runs: the replaced and the new picture complete after the cut, the older one there"
fi

# --all: every picture its line reported.
rm -rf "$MNT/all" && mkdir "$MNT/all" && sync
"$PROGRAM" -q --levels 6,7 --all -o "$MNT/all" "$ROM"
status=$?
cut
bad=
for good in "$WORK/good"/*; do
  cmp -s "$good" "$MNT/all/$(basename "$good")" || bad="$bad $(basename "$good")"
done
if [ "$status" -ne 0 ] || [ -n "$bad" ]; then
  fail "--all: status $status, not complete after the cut:$bad"
else
  pass "--all: the 6 pictures complete after the cut"
fi

echo "powercut: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
