#!/usr/bin/env bash
# The map job under address-space limits (prlimit --as, as a small VM or a
# container imposes them): each run must either succeed with the same
# picture as an unlimited run, or end with status 1, one line on standard
# error, no "Done!", no temporary file and the picture that was there
# before unchanged. Never an abort, never a half-written file. Then --all,
# which under a limit that each picture fits in alone saves all 24, and
# every need that the README states, at its figure.
#
#   bash .ci/memlimits.sh BUILD_DIR
#
# BUILD_DIR is a finished build (its zarquex and demo.rom are used). Every
# check prints one PASS or FAIL line; the script exits 1 if any failed.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash .ci/memlimits.sh BUILD_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: memlimits: no build directory '$1'"; exit 1; }
command -v prlimit >/dev/null || { echo "FAIL: memlimits: prlimit is missing (util-linux)"; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The program writes beside itself, so it runs from a copy in a directory of its own.
mkdir "$WORK/bin"
cp "$BUILD/zarquex" "$WORK/bin/zarquex"
ROM="$BUILD/demo.rom"
PICTURE="$WORK/bin/Level_07_PlaneA.png"

passed=0
failed=0
pass() { echo "PASS: memlimits: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: memlimits: $*"; failed=$((failed + 1)); }

# run LIMIT_MIB (or "unlimited"): the job with that limit; sets status.
run() {
  local limit=()
  [ "$1" != unlimited ] && limit=(prlimit --as=$(($1 * 1024 * 1024)))
  "${limit[@]}" "$WORK/bin/zarquex" "$ROM" 7 A >"$WORK/out" 2>"$WORK/err"
  status=$?
}

run unlimited
if [ "$status" -ne 0 ] || [ -s "$WORK/err" ] || [ ! -f "$PICTURE" ]; then
  fail "unlimited: status $status, $(head -c 200 "$WORK/err")"
  echo "memlimits: $passed passed, $failed failed"
  exit 1
fi
cp "$PICTURE" "$WORK/good.png"
pass "unlimited: status 0"

OLD="an older picture"
for mib in ${ZARQUEX_MEMLIMITS:-12 16 28 40}; do
  printf '%s' "$OLD" >"$PICTURE"
  run "$mib"
  lines=$(wc -l <"$WORK/err")
  others=$(cd "$WORK/bin" && ls -A | grep -vx -e zarquex -e Level_07_PlaneA.png)
  case $status in
    0)
      if [ "$lines" -ne 0 ] || ! cmp -s "$PICTURE" "$WORK/good.png" || ! grep -q 'Done!' "$WORK/out" || [ -n "$others" ]; then
        fail "$mib MiB: status 0 but stderr '$(cat "$WORK/err")', other files '$others' or another picture"
      else
        pass "$mib MiB: status 0, the same picture"
      fi
      ;;
    1)
      if [ "$lines" -ne 1 ] || [ "$(cat "$PICTURE")" != "$OLD" ] || grep -q 'Done!' "$WORK/out" || [ -n "$others" ]; then
        fail "$mib MiB: status 1 but stderr '$(cat "$WORK/err")', other files '$others' or the old picture changed"
      else
        pass "$mib MiB: status 1, $(cat "$WORK/err")"
      fi
      ;;
    *)
      fail "$mib MiB: status $status, stderr '$(head -c 300 "$WORK/err")'"
      ;;
  esac
done

# --all under a limit a single run of each picture fits in: fewer pictures
# at once, each the picture of an unlimited run.
mkdir "$WORK/free" "$WORK/limited"
"$WORK/bin/zarquex" -q --all -o "$WORK/free" "$ROM" 2>"$WORK/err" || fail "--all unlimited: $(head -c 200 "$WORK/err")"
for mib in ${ZARQUEX_ALL_MEMLIMITS:-13 16}; do
  rm -f "$WORK/limited"/*
  prlimit --as=$((mib * 1024 * 1024)) "$WORK/bin/zarquex" -q --all -o "$WORK/limited" "$ROM" 2>"$WORK/err"
  status=$?
  differ=$(cd "$WORK/free" && for f in *; do cmp -s "$f" "$WORK/limited/$f" || printf ' %s' "$f"; done)
  count=$(ls "$WORK/limited" | wc -l)
  if [ "$status" -ne 0 ] || [ -s "$WORK/err" ] || [ "$count" -ne 24 ] || [ -n "$differ" ]; then
    fail "--all at $mib MiB: status $status, $count pictures, differing:$differ; stderr '$(head -c 300 "$WORK/err")'"
  else
    pass "--all at $mib MiB: status 0, the 24 pictures of an unlimited run"
  fi
done

# The needs the README states under "Bad input", each at its figure: the
# run saves every file it was asked for, with status 0 and no message.
# Keep the two in step.
#   KiB  command (ROM is the demo ROM, OUT a fresh directory)
NEEDS='
12186 ROM 7 A
12698 ROM 7 AB
12902 ROM 1 AB
12493 --priority low ROM 7 AB
13107 --indexed ROM 7 A
13517 --indexed ROM 7 AB
12902 --zlib ROM 7 AB
12902 --all ROM
13005 --all --tiled ROM
13005 --all --html ROM
13005 --all --html --tiled ROM
'
while read -r kib words; do
  [ -n "$kib" ] || continue
  rm -rf "$WORK/need"
  mkdir "$WORK/need"
  args=()
  for word in $words; do
    case $word in ROM) args+=("$ROM") ;; *) args+=("$word") ;; esac
  done
  prlimit --as=$((kib * 1024)) "$WORK/bin/zarquex" -q -o "$WORK/need" "${args[@]}" >"$WORK/out" 2>"$WORK/err"
  status=$?
  count=$(ls "$WORK/need" | wc -l)
  case " $words " in
    *" --all "*) want=24 ;;
    *) want=1 ;;
  esac
  case " $words " in *" --tiled "*) want=$((want + 17)) ;; esac  # 8 maps, 8 tilesets, the world
  case " $words " in *" --html "*) want=$((want + 9)) ;; esac    # 8 scripts, the page
  mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
  if [ "$status" -ne 0 ] || [ -s "$WORK/err" ] || [ "$count" -ne "$want" ]; then
    fail "$words at the README's $mib MiB: status $status, $count of $want files; stderr '$(head -c 300 "$WORK/err")'"
  else
    pass "$words at the README's $mib MiB: status 0, all $want files"
  fi
done <<<"$NEEDS"

echo "memlimits: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
