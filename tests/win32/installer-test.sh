#!/usr/bin/env bash
# Installs RatiobooksSetup.exe silently under Wine, starts the installed window program (the
# probe finds its window and closes it) and the command-line tool, uninstalls silently, and
# checks that nothing is left: no program folder, no Start-menu entry, no uninstall entry, no
# new file anywhere on the system drive.
#   installer-test.sh RatiobooksSetup.exe ratiobooks-window-probe.exe PREFIX VERSION
set -euo pipefail
setup=$1
probe=$2
prefix=$3
version=$4 # the version the build gives the programs
here=$(dirname "$0")
rm -rf "$prefix" # a fresh system each run
wine_run() { "$here/wine-window.sh" "$prefix" "$@"; }
export WINEPREFIX=$prefix

# Not the default folder, so /D= is seen to work; without blanks, because the installer takes
# /D= unquoted.
target='C:\Tallnox\RatiobooksTest'
unix_target="$prefix/drive_c/Tallnox/RatiobooksTest"
menu_entry="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tallnox Ratiobooks.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TallnoxRatiobooks'

files_now() { (cd "$prefix/drive_c" && find . -type f | sort); }
wine_run reg query 'HKLM\Software' >/dev/null # the prefix is made before the first look
files_before=$(files_now)

wine_run "$setup" /S "/D=$target" # a silent install runs to its end before it returns
for file in ratiobooks.exe ratiobooks-cli.exe Uninstall.exe; do
  [ -f "$unix_target/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -f "$menu_entry" ] || { echo "no Start-menu entry"; exit 1; }
wine_run reg query "$key" /v DisplayVersion | grep -qF "$version" || { echo "no uninstall entry"; exit 1; }

# The installed programs run.
wine_run "$target\\ratiobooks.exe" &
program=$!
caption=$(wine_run "$probe" | tr -d '\r')
wait "$program"
echo "window: $caption"
[ "$caption" = "Tallnox Ratiobooks V$version" ]
wine_run "$target\\ratiobooks-cli.exe" --version | tr -d '\r' | grep -qF "$version"

wine_run "$target\\Uninstall.exe" /S
# The uninstaller runs on from a copy of itself in the temporary folder; the system deletes
# that copy once every program has ended.
for _ in $(seq 300); do [ -e "$unix_target" ] || break; sleep 0.2; done
WINEPREFIX=$prefix wineserver --wait
[ ! -e "$unix_target" ] || { echo "left behind:"; ls -la "$unix_target"; exit 1; }
[ ! -e "$menu_entry" ] || { echo "Start-menu entry left behind"; exit 1; }
if wine_run reg query "$key" >/dev/null 2>&1; then
  echo "uninstall entry left behind"
  exit 1
fi
# No file anywhere on the system drive that was not there before.
left=$(comm -13 <(echo "$files_before") <(files_now))
[ -z "$left" ] || { echo "files left behind:"; echo "$left"; exit 1; }
echo "installed, ran and uninstalled without leaving anything"
