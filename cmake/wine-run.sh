#!/bin/sh
# Runs a Windows program of this build under Wine:  wine-run.sh PREFIX PROGRAM [ARGS...]
# PREFIX is the build tree's own Wine prefix, made on first use.  There is no
# display, so a message box returns at once instead of waiting for a click.
set -e
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Wine's background processes (its server and services) inherit the output
# of the program that starts them, and a test runner waits for that output
# to close.  Started here, detached from any output, they stay up for a
# minute between the many short test runs and never hold a test open.
mkdir -p "$(dirname "$WINEPREFIX")"
flock -o "$WINEPREFIX.lock" sh -c 'if wineserver -p60; then wineboot; fi' </dev/null >/dev/null 2>&1 || true

exec wine "$@"
