#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]
# Runs a cross-built Windows program under Wine, quiet and headless, in the
# Wine prefix PREFIX (the cross build keeps one of its own in its build
# directory), which is created on first use.
if [ $# -lt 2 ]; then
  echo "usage: wine-run.sh PREFIX PROGRAM [ARGS...]" >&2
  exit 127
fi
case $1 in
  /*) WINEPREFIX=$1 ;;
  *) WINEPREFIX=$PWD/$1 ;;  # Wine wants it absolute
esac
shift
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG
# Wine's own background programs (wineserver, services, device drivers) keep
# the output handles of the program that started them, and linger a few
# seconds after it ends; whoever reads our output (CTest) would wait for them
# after every run. So they are started here with no handles of ours, first
# the server, then the rest by a wineboot that creates the prefix if need be;
# both are quick no-ops when they already run.
wineserver -p10 </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
exec wine "$@"
