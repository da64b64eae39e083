#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]
# Runs a cross-built Windows program under Wine, quiet and headless, in the
# Wine prefix PREFIX (the cross build keeps one of its own in its build
# directory). Wine creates the prefix on first use; running
# "WINEPREFIX=PREFIX wineboot --init" once beforehand keeps that slow step
# out of the first program's run.
if [ $# -lt 2 ]; then
  echo "usage: wine-run.sh PREFIX PROGRAM [ARGS...]" >&2
  exit 127
fi
WINEPREFIX=$1
shift
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG
exec wine "$@"
