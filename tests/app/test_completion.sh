#!/usr/bin/env bash
# The bash completion, without bash-completion's helpers (as a minimal
# system has it): each line of cases gives the words typed so far, the
# current one last, and the completions expected.
#
#   bash test_completion.sh COMPLETION_FILE
set -u
source "$1" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir maps && touch demo.rom

failed=0
check() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _zarquex
  local got="${COMPREPLY[*]}"
  if [ "$got" != "$want" ]; then
    echo "FAIL: completing '$*': got '$got', want '$want'"
    failed=1
  fi
}

check "--indexed" zarquex --ind
check "--html" zarquex --ht
check "--tiled" zarquex --til
check "--output-dir=" zarquex --out
check "--quiet" zarquex demo.rom 7 A --qu          # options after the arguments
check "maps" zarquex -o m
check "maps" zarquex --output-dir = m
check "demo.rom" zarquex -q demo
check "demo.rom" zarquex -o maps dem
check "A B AB" zarquex demo.rom 7 ""
check "A B AB" zarquex demo.rom -1 ""           # a level, not an option
check "A B AB" zarquex --output-dir = maps demo.rom 7 ""
check "A B AB" zarquex -- -x.rom 7 ""
check "" zarquex demo.rom 7 A ""               # nothing after the plane
exit $failed
