#!/usr/bin/env bash
# Installs RatiobooksSetup.exe silently under Wine, starts the installed window program (the
# probe finds its window and closes it) and the command-line tool, uninstalls silently, and
# checks that nothing is left: no program folder, no Start-menu entry, no uninstall entry, no
# new file anywhere on the system drive.
#   installer-test.sh RatiobooksSetup.exe ratiobooks-window-probe.exe PREFIX VERSION PROGRAM-BITS [SYSTEM-BITS]
# PROGRAM-BITS is the installer's, 64 or 32; SYSTEM-BITS that of the Windows it installs on, 64
# (as most are) unless 32 is given.
set -euo pipefail
setup=$1
probe=$2
prefix=$3
version=$4 # the version the build gives the programs
bits=$5
system_bits=${6:-64}
here=$(dirname "$0")
rm -rf "$prefix" # a fresh system each run
wine_run() { "$here/wine-window.sh" "$prefix" "$@"; }
export WINEPREFIX=$prefix
# However the test ends, no program is left running in its prefix: ctest would wait for it.
trap 'wineserver -k 2>/dev/null || true' EXIT
[ "$system_bits" = 64 ] || export WINEARCH=win32 # the prefix is made as a 32-bit Windows

uninstall='Microsoft\Windows\CurrentVersion\Uninstall\TallnoxRatiobooks'
if [ "$system_bits" = 32 ]; then
  # A 32-bit program on 32-bit Windows: the default folder, and one registry, with no
  # Wow6432Node.
  target='C:\Program Files\Tallnox Ratiobooks'
  install=()
  unix_target="$prefix/drive_c/Program Files/Tallnox Ratiobooks"
  key="HKLM\\Software\\$uninstall"
  wrong_key="HKLM\\Software\\Wow6432Node\\$uninstall"
elif [ "$bits" = 64 ]; then
  # Not the default folder, so /D= is seen to work; without blanks, because the installer takes
  # /D= unquoted.
  target='C:\Tallnox\RatiobooksTest'
  install=("/D=$target")
  unix_target="$prefix/drive_c/Tallnox/RatiobooksTest"
  key="HKLM\\Software\\$uninstall"
  wrong_key="HKLM\\Software\\Wow6432Node\\$uninstall"
else
  # The default folder, which 64-bit Windows keeps for 32-bit programs; their uninstall entries
  # go to the registry's 32-bit view.
  target='C:\Program Files (x86)\Tallnox Ratiobooks'
  install=()
  unix_target="$prefix/drive_c/Program Files (x86)/Tallnox Ratiobooks"
  key="HKLM\\Software\\Wow6432Node\\$uninstall"
  wrong_key="HKLM\\Software\\$uninstall"
fi
menu_entry="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tallnox Ratiobooks.lnk"
# The registry as it is, not as the view of a 32-bit reg.exe (which the 32-bit Wine starts)
# shows it; 32-bit Windows has only the one view.
view=()
[ "$system_bits" = 32 ] || view=(/reg:64)
reg_query() { wine_run reg query "$@" "${view[@]}"; }

files_now() { (cd "$prefix/drive_c" && find . -type f | sort); }
wine_run reg query 'HKLM\Software' >/dev/null # the prefix is made before the first look
files_before=$(files_now)

wine_run "$setup" /S "${install[@]}" # a silent install runs to its end before it returns
for file in ratiobooks.exe ratiobooks-cli.exe Uninstall.exe; do
  [ -f "$unix_target/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ -f "$menu_entry" ] || { echo "no Start-menu entry"; exit 1; }
# The PATH entry and the backup task are offered, not made unless chosen.
[ ! -e "$prefix/drive_c/windows/system32/tasks/Ratiobooks backup" ] || { echo "a backup task was made"; exit 1; }
if reg_query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' /v Path |
    tr -d '\r' | grep -qF "$target"; then
  echo "put on the PATH without /PATH"
  exit 1
fi
# The entry where Windows' list of installed programs reads it, naming the version and folder.
reg_query "$key" /v DisplayVersion | grep -qF "$version" || { echo "no uninstall entry in $key"; exit 1; }
reg_query "$key" /v InstallLocation | tr -d '\r' | grep -qF "$target" ||
  { echo "the uninstall entry names another folder than $target"; exit 1; }
if reg_query "$wrong_key" >/dev/null 2>&1; then
  echo "the $bits-bit program's uninstall entry is in $wrong_key"
  exit 1
fi
wine_run uninstaller --list | tr -d '\r' | grep -qx 'TallnoxRatiobooks|||Tallnox Ratiobooks' ||
  { echo "Wine's list of installed programs does not show it"; exit 1; }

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
for left_key in "$key" "$wrong_key"; do
  if reg_query "$left_key" >/dev/null 2>&1; then
    echo "uninstall entry left behind in $left_key"
    exit 1
  fi
done
# No file anywhere on the system drive that was not there before.
left=$(comm -13 <(echo "$files_before") <(files_now))
[ -z "$left" ] || { echo "files left behind:"; echo "$left"; exit 1; }
echo "installed, ran and uninstalled without leaving anything"
# Passed: the prefix (over a gigabyte) goes; after a failure it stays to be looked into.
WINEPREFIX=$prefix wineserver --wait
rm -rf "$prefix"
