#!/usr/bin/env bash
# The bash completion the build makes, as bash runs it: each check gives a
# command line typed up to the cursor and the completions expected. Every
# option the program's --help names is checked, so an option added to the
# program is checked without a word here.
#
#   bash test_completion.sh COMPLETION_FILE PROGRAM [plain|helpers]
#
# "plain" runs the completion on its own, as a minimal system has it;
# "helpers" with bash-completion's helpers loaded, as most users have it.
set -u
completion=$1 program=$2 mode=${3:-plain}
if [ "$mode" = helpers ]; then
  helpers=/usr/share/bash-completion/bash_completion
  if [ ! -r "$helpers" ]; then
    echo "FAIL: $helpers is missing: install the Debian package bash-completion"
    exit 1
  fi
  # shellcheck disable=SC1090
  source "$helpers"
  declare -F _init_completion >/dev/null || { echo "FAIL: $helpers defines no _init_completion"; exit 1; }
fi
# shellcheck disable=SC1090
source "$completion" || exit 1
help=$("$program" --help) || { echo "FAIL: $program --help"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir maps mine && touch demo.rom 'my rom.bin'

failed=0
# check WANT LINE: completing LINE (up to the cursor; a blank at its end
# starts an empty word) gives the words of WANT, in any order (bash sorts
# them for the user). Words are split as bash splits them, "=" a word of
# its own.
check() {
  local want=$1 line=$2 w
  local -a parts split=()
  read -ra parts <<<"$line"
  for w in "${parts[@]}"; do
    while [[ $w == *=* ]]; do
      [[ -n ${w%%=*} ]] && split+=("${w%%=*}")
      split+=("=")
      w=${w#*=}
    done
    [[ -n $w ]] && split+=("$w")
  done
  [[ $line == *" " ]] && split+=("")
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_WORDS=("${split[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _zarquex zarquex "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  want=$(printf '%s\n' $want | sort | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    echo "FAIL ($mode): completing '$line': got '$got', want '$want'"
    failed=1
  fi
}

# The options as --help lists them: "  -o, --output-dir=DIR  ..." and
# "      --indexed  ...".
shorts=() longs=() valued=()
while IFS= read -r line; do
  if [[ $line =~ ^\ \ (-([a-zA-Z0-9]),\ |\ \ \ \ )--([a-z0-9][a-z0-9-]*)(=[^ ]+)? ]]; then
    [[ -n ${BASH_REMATCH[2]} ]] && shorts+=("-${BASH_REMATCH[2]}")
    if [[ -n ${BASH_REMATCH[4]} ]]; then
      longs+=("--${BASH_REMATCH[3]}=")
      valued+=("--${BASH_REMATCH[3]}")
      [[ -n ${BASH_REMATCH[2]} ]] && valued+=("-${BASH_REMATCH[2]}")
    else
      longs+=("--${BASH_REMATCH[3]}")
    fi
  fi
done <<<"$help"
if [ ${#longs[@]} -lt 10 ]; then
  echo "FAIL: found only ${#longs[@]} options in --help: ${longs[*]}"
  exit 1
fi

# Every option, from "-" and from "--".
check "${shorts[*]} ${longs[*]} --" "zarquex -"
check "${longs[*]} --" "zarquex --"
for option in "${longs[@]}" "${shorts[@]}"; do
  # The whole option typed: it is among the completions.
  check_one() {
    local line="zarquex ${option%=}" found=no word
    COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=(zarquex "${option%=}") COMP_CWORD=1 COMPREPLY=()
    _zarquex zarquex "${option%=}" zarquex
    for word in "${COMPREPLY[@]}"; do [ "$word" = "$option" ] && found=yes; done
    if [ $found = no ]; then
      echo "FAIL ($mode): completing '$line' does not offer '$option': '${COMPREPLY[*]}'"
      failed=1
    fi
  }
  check_one
done

# Option values are not arguments: the plane is still the third one, and
# after --all or --list the ROM is the only one.
for option in "${longs[@]}" "${shorts[@]}"; do
  plane="A B AB"
  case $option in --all | --list) plane= ;; esac
  if [[ " ${valued[*]} " == *" ${option%=} "* ]]; then
    check "$plane" "zarquex ${option%=} x demo.rom 7 "
    [[ $option == --* ]] && check "$plane" "zarquex ${option%=}=x demo.rom 7 "
  else
    check "$plane" "zarquex $option demo.rom 7 "
    check "$plane" "zarquex demo.rom $option 7 "
  fi
done

# The values of the options that have known ones.
check "low high" "zarquex --priority "
check "low high" "zarquex --priority="
check "high" "zarquex demo.rom 7 A --priority=h"
check "1 2 3 4 5 6 7 8" "zarquex --tiles --scale "
check "3" "zarquex --scale=3"
check "maps mine" "zarquex -o "
check "maps" "zarquex -o ma"
check "maps" "zarquex -qo ma"                     # a group ending in -o
check "maps" "zarquex --output-dir=ma"
check "maps" "zarquex --output-dir ma"
check "" "zarquex --levels "
check "A B AB" "zarquex -omaps demo.rom 7 "         # the value attached
check "A B AB" "zarquex --scale 2 --priority low demo.rom 7 "

# The arguments.
check "demo.rom" "zarquex dem"
check "demo.rom" "zarquex -q dem"
check "my rom.bin" "zarquex my"
check "A B AB" "zarquex demo.rom 7 "
check "AB" "zarquex demo.rom 7 AB"
check "A B AB" "zarquex demo.rom -1 "               # a level, not an option
check "A B AB" "zarquex -- -x.rom 7 "
check "" "zarquex -- -x.rom 7 A --"                # "--" ended the options
check "" "zarquex demo.rom 7 A "                   # nothing after the plane
check "demo.rom" "zarquex --list dem"
check "" "zarquex --all demo.rom "
exit $failed
