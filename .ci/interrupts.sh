#!/usr/bin/env bash
# The map job stopped from outside: SIGINT, SIGTERM and SIGHUP at moments
# from right after the start to near the end, 10 runs each, half of them
# over an older picture and half into an empty folder; then runs whose
# standard output is a pipe that `head -c 1` closes. After every run the
# folder must hold nothing but the picture: the older one unchanged, or the
# new one identical to an uninterrupted run's (or none, where there was
# none). A signal must end the run with status 128 + n, a closed pipe with 0.
# Then the same for --all with 8 workers on four levels, through
# zarquex-probe with every save forced onto the named-temporary-file path:
# every picture the older one, or complete and identical to its single run.
#
#   bash .ci/interrupts.sh BUILD_DIR
#
# BUILD_DIR is a finished build (its zarquex, zarquex-probe and demo.rom are
# used). Every
# check prints one PASS or FAIL line; the script exits 1 if any failed.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash .ci/interrupts.sh BUILD_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: interrupts: no build directory '$1'"; exit 1; }
command -v perl >/dev/null || { echo "FAIL: interrupts: perl is missing"; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/bin" "$WORK/out"
PROGRAM="$WORK/bin/zarquex"
cp "$BUILD/zarquex" "$PROGRAM"
ROM="$BUILD/demo.rom"
OUT="$WORK/out"
PICTURE="$OUT/Level_07_PlaneA.png"
OLD="an older picture"

passed=0
failed=0
pass() { echo "PASS: interrupts: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: interrupts: $*"; failed=$((failed + 1)); }

# A background job of a shell without job control starts with SIGINT and
# SIGQUIT ignored, and the program keeps a signal ignored; perl puts the
# default actions back before it starts the program.
start() {
  perl -e '$SIG{INT} = $SIG{QUIT} = $SIG{HUP} = $SIG{TERM} = "DEFAULT"; exec @ARGV or exit 126' \
    "$PROGRAM" -o "$OUT" "$ROM" 7 A >/dev/null 2>"$WORK/err" &
  pid=$!
}

# Uninterrupted runs: the picture every finished run must give, and how
# long a run takes (the fastest of three, so that "near the end" is).
took_ms=
for _ in 1 2 3; do
  rm -f "$OUT"/*
  begin=$(date +%s%N)
  "$PROGRAM" -o "$OUT" "$ROM" 7 A >/dev/null 2>"$WORK/err"
  status=$?
  ms=$((($(date +%s%N) - begin) / 1000000))
  if [ "$status" -ne 0 ] || [ ! -f "$PICTURE" ]; then
    fail "uninterrupted run: status $status, $(head -c 300 "$WORK/err")"
    echo "interrupts: $passed passed, $failed failed"
    exit 1
  fi
  if [ -z "$took_ms" ] || [ "$ms" -lt "$took_ms" ]; then took_ms=$ms; fi
done
mv "$PICTURE" "$WORK/good.png"
pass "uninterrupted runs: status 0, the fastest in ${took_ms} ms"

# check WHAT OLDER: the folder after a run; OLDER says whether an older
# picture was there. Prints why it is wrong, or nothing.
check_folder() {
  local others
  others=$(cd "$OUT" && ls -A | grep -vx Level_07_PlaneA.png)
  if [ -n "$others" ]; then
    echo "left behind: $others"
  elif [ -f "$PICTURE" ] && ! cmp -s "$PICTURE" "$WORK/good.png"; then
    if [ "$1" = older ] && [ "$(cat "$PICTURE")" = "$OLD" ]; then return; fi
    echo "the picture is neither the older one nor the complete new one ($(stat -c %s "$PICTURE") bytes)"
  elif [ ! -f "$PICTURE" ] && [ "$1" = older ]; then
    echo "the older picture is gone"
  fi
}

# The moments, in thousandths of a run: from right after the start (the
# program has just replaced perl) to near the end.
MOMENTS=(0 20 50 100 200 350 500 650 800 900)
for signal in INT TERM HUP; do
  number=$(kill -l "$signal")
  bad=0
  old_kept=0
  new_saved=0
  ran_out=0
  for run in "${!MOMENTS[@]}"; do
    rm -f "$OUT"/*
    older=new
    if [ $((run % 2)) -eq 0 ]; then
      printf '%s' "$OLD" >"$PICTURE"
      older=older
    fi
    start
    # Wait for the program itself, not perl, then for the moment.
    for _ in $(seq 1 2000); do
      [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$PROGRAM" ] && break
    done
    delay_ms=$((took_ms * MOMENTS[run] / 1000))
    [ "$delay_ms" -gt 0 ] && sleep "$(printf '0.%03d' "$delay_ms")"
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
    kill -s "$signal" "$pid" 2>/dev/null
    sent=$?
    after=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
    wait "$pid" 2>/dev/null
    status=$?
    problem=$(check_folder "$older")
    # A run may also finish between the look at its state and the signal: a
    # signal that came while it ran ends it with 128 + n, so status 0 with
    # the complete picture means it came too late, near the end of the run
    # or where the run was gone (or a zombie) when the signal was sent.
    late=no
    if [ "$status" -eq 0 ] && cmp -s "$PICTURE" "$WORK/good.png"; then
      if [ "${MOMENTS[run]}" -ge 500 ] || [ "$sent" -ne 0 ] || [ -z "$after" ] || [ "$after" = Z ]; then late=yes; fi
    fi
    if [ "$state" = Z ] || [ -z "$state" ] || [ "$late" = yes ]; then
      # The run had ended before the signal came: it must have succeeded.
      ran_out=$((ran_out + 1))
      [ "$status" -ne 0 ] && problem="${problem:+$problem; }ended by itself with status $status"
    elif [ "$status" -ne $((128 + number)) ]; then
      problem="${problem:+$problem; }status $status, not $((128 + number))"
    fi
    if [ -n "$problem" ]; then
      fail "SIG$signal after ${delay_ms} ms ($older picture): $problem; stderr '$(head -c 200 "$WORK/err")'"
      bad=$((bad + 1))
    elif [ -f "$PICTURE" ] && cmp -s "$PICTURE" "$WORK/good.png"; then
      new_saved=$((new_saved + 1))
    elif [ -f "$PICTURE" ]; then
      old_kept=$((old_kept + 1))
    fi
  done
  [ "$bad" -eq 0 ] && pass "SIG$signal: ${#MOMENTS[@]} runs, nothing left behind, status $((128 + number))" \
    "($old_kept older pictures kept, $new_saved new ones complete, $ran_out ended before the signal)"
done

# Standard output closed by its reader after one byte: the progress text is
# dropped, the picture saved.
for run in 1 2 3; do
  rm -f "$OUT"/*
  [ "$run" -eq 2 ] && printf '%s' "$OLD" >"$PICTURE"
  "$PROGRAM" -o "$OUT" "$ROM" 7 A 2>"$WORK/err" | head -c 1 >/dev/null
  status=${PIPESTATUS[0]}
  others=$(cd "$OUT" && ls -A | grep -vx Level_07_PlaneA.png)
  if [ "$status" -ne 0 ] || [ -n "$others" ] || ! cmp -s "$PICTURE" "$WORK/good.png" || [ -s "$WORK/err" ]; then
    fail "closed pipe, run $run: status $status, left '$others', stderr '$(head -c 200 "$WORK/err")'"
  else
    pass "closed pipe, run $run: status 0, the complete picture"
  fi
done

# --all, 8 workers, named temporary files: 12 pictures saved side by side.
PROBE="$WORK/bin/zarquex-probe"
if [ ! -x "$BUILD/zarquex-probe" ]; then
  fail "--all: no zarquex-probe in $BUILD"
else
  cp "$BUILD/zarquex-probe" "$PROBE"
  LEVELS=(5 6 7 8)
  NAMES=()
  mkdir "$WORK/single"
  for level in "${LEVELS[@]}"; do
    for plane in A B AB; do
      "$PROGRAM" -q -o "$WORK/single" "$ROM" "$level" "$plane" 2>>"$WORK/err" || fail "single run of $level $plane"
      NAMES+=("Level_0${level}_Plane${plane}.png")
    done
  done
  start_all() {
    perl -e '$SIG{INT} = $SIG{QUIT} = $SIG{HUP} = $SIG{TERM} = "DEFAULT"; exec @ARGV or exit 126' \
      "$PROBE" 8 named -q --levels 5-8 --all -o "$OUT" "$ROM" >/dev/null 2>"$WORK/err" &
    pid=$!
  }
  # Prints what is wrong with the folder after an --all run, or nothing.
  check_all() {
    local name others
    others=$(cd "$OUT" && ls -A | grep -vx -F "$(printf '%s\n' "${NAMES[@]}")")
    [ -n "$others" ] && echo "left behind: $others"
    for name in "${NAMES[@]}"; do
      if [ -f "$OUT/$name" ] && ! cmp -s "$OUT/$name" "$WORK/single/$name"; then
        [ "$1" = older ] && [ "$(cat "$OUT/$name")" = "$OLD" ] && continue
        echo "$name is neither the older picture nor its single run's"
      elif [ ! -f "$OUT/$name" ] && [ "$1" = older ]; then
        echo "the older $name is gone"
      fi
    done
  }
  rm -f "$OUT"/*
  begin=$(date +%s%N)
  "$PROBE" 8 named -q --levels 5-8 --all -o "$OUT" "$ROM" 2>"$WORK/err"
  status=$?
  all_ms=$((($(date +%s%N) - begin) / 1000000))
  problem=$(check_all new)
  if [ "$status" -ne 0 ] || [ -n "$problem" ] || [ "$(ls "$OUT" | wc -l)" -ne 12 ]; then
    fail "--all uninterrupted: status $status, $problem $(head -c 200 "$WORK/err")"
  else
    pass "--all uninterrupted: 12 pictures, each its single run's, in ${all_ms} ms"
  fi
  ALL_MOMENTS=(0 200 500 800)
  for signal in INT TERM HUP; do
    number=$(kill -l "$signal")
    bad=0
    for run in "${!ALL_MOMENTS[@]}"; do
      rm -f "$OUT"/*
      older=new
      if [ $((run % 2)) -eq 0 ]; then
        for name in "${NAMES[@]}"; do printf '%s' "$OLD" >"$OUT/$name"; done
        older=older
      fi
      start_all
      for _ in $(seq 1 2000); do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$PROBE" ] && break
      done
      delay_ms=$((all_ms * ALL_MOMENTS[run] / 1000))
      [ "$delay_ms" -gt 0 ] && sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
      kill -s "$signal" "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      status=$?
      problem=$(check_all "$older")
      if [ "$status" -ne $((128 + number)) ] && [ "$status" -ne 0 ]; then
        problem="${problem:+$problem; }status $status"
      fi
      if [ -n "$problem" ]; then
        fail "--all, SIG$signal after ${delay_ms} ms ($older pictures): $problem; stderr '$(head -c 200 "$WORK/err")'"
        bad=$((bad + 1))
      fi
    done
    [ "$bad" -eq 0 ] && pass "--all, 8 workers, named temporary files, SIG$signal: ${#ALL_MOMENTS[@]} runs, nothing left behind"
  done
fi

echo "interrupts: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
