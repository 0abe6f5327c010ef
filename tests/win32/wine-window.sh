#!/usr/bin/env bash
# Runs a Windows program that makes windows, under Wine without a display: wine-window.sh PREFIX
# PROGRAM [ARGS...]. The prefix is the build's own and uses Wine's null display driver, so real
# windows, menus and dialogs exist and work but nothing is drawn anywhere.
set -euo pipefail
prefix=$1
shift
run=$(dirname "$0")/../../cmake/wine-run.sh
if [ ! -f "$prefix/.window-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.window-ready" ]; then
      "$run" "$prefix" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
      WINEPREFIX=$prefix wineserver --wait
      touch "$prefix/.window-ready"
    fi
  ) 9>"$prefix.window.lock"
fi
exec "$run" "$prefix" "$@"
