#!/usr/bin/env bash
# Prints the Wine loader that runs a program itself: wine-loader.sh PROGRAM, a Unix path or a
# Windows path inside $WINEPREFIX.
# With the 32-bit Wine installed, `wine` is the 32-bit loader. It cannot run a 64-bit program, so
# it runs start.exe instead, which starts the program as a second process; when that start fails,
# the test sees start.exe's "ShellExecuteEx failed: Internal error" and none of the program's own
# output. A 64-bit program therefore goes to the 64-bit loader directly, as on Windows a 64-bit
# program is started by no one but its parent.
set -euo pipefail
program=$1
wine64=/usr/lib/wine/wine64 # Debian's 64-bit loader; `wine` picks between the two
if [[ $program =~ ^([A-Za-z]):\\(.*)$ ]]; then # a drive of the prefix: dosdevices/c: and so on
  program=${WINEPREFIX:-$HOME/.wine}/dosdevices/${BASH_REMATCH[1],,}:/${BASH_REMATCH[2]//\\//}
fi
# The PE header's machine field: at 4 past the header's offset, which is at 0x3c.
machine() {
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  [ -n "$header" ] && od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' '
}
if [ -x "$wine64" ] && [ -f "$program" ] && [ "$(machine "$program" 2>/dev/null)" = 8664 ]; then
  echo "$wine64"
else
  echo wine
fi
