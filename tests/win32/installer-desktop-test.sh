#!/usr/bin/env bash
# What the installer does for the desktop, under Wine: .rbk files open with the program and show
# its icon, the Start-menu entry starts in the user's own Documents, /PATH puts ratiobooks-cli.exe
# on the PATH, /BACKUP makes the daily backup task (whose command backs up eMule's folder into the
# user's application data), the program opens the file it is started with, and the uninstaller
# removes nothing while the program runs; once it is closed, the uninstall takes the file type,
# the PATH entry and the task away again.
#   installer-desktop-test.sh RatiobooksSetup.exe ratiobooks-window-probe.exe PREFIX LINUX_CLI
set -euo pipefail
setup=$1
probe=$2
prefix=$3
linux_cli=$4 # writes the credit file the program opens
here=$(dirname "$0")
rm -rf "$prefix" # a fresh system each run
wine_run() { "$here/wine-window.sh" "$prefix" "$@"; }
export WINEPREFIX=$prefix
# However the test ends, no program is left running in its prefix: ctest would wait for it.
trap 'wineserver -k 2>/dev/null || true' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

target='C:\Tallnox\RatiobooksDesktop'
unix_target="$prefix/drive_c/Tallnox/RatiobooksDesktop"
menu_entry="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tallnox Ratiobooks.lnk"
classes='HKLM\Software\Classes'
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

wine_run reg query 'HKLM\Software' >/dev/null # the prefix is made before the first look
task="$prefix/drive_c/windows/system32/tasks/Ratiobooks backup"
wine_run "$setup" /S /PATH /BACKUP "/D=$target"
[ -f "$unix_target/ratiobooks.exe" ] || fail "not installed"

# The file type: .rbk names our class, which opens the program with the file, with its icon.
wine_run reg query "$classes\\.rbk" /ve | grep -q 'TallnoxRatiobooks.rbk' || fail ".rbk not associated"
wine_run reg query "$classes\\TallnoxRatiobooks.rbk\\shell\\open\\command" /ve | tr -d '\r' |
  grep -qF "\"$target\\ratiobooks.exe\" \"%1\"" || fail "no open command for .rbk"
wine_run reg query "$classes\\TallnoxRatiobooks.rbk\\DefaultIcon" /ve | tr -d '\r' |
  grep -qF "\"$target\\ratiobooks.exe\",0" || fail "no icon for .rbk"
# The Start-menu entry starts in the Documents of whoever starts it, not the Public ones.
strings -el "$menu_entry" | grep -qxF '%USERPROFILE%\Documents' || fail "the entry's working folder"
# /PATH: ratiobooks-cli.exe runs by its name in a new command prompt.
wine_run reg query "$environment" /v Path | tr -d '\r' | grep -qF ";$target" || fail "not on the PATH"

# /BACKUP: the task schtasks made from the installer's definition. Wine's Task Scheduler keeps
# what it reads of a definition but writes no triggers or actions back, so the command is run
# here as the definition names it, with an eMule folder in the user's profile.
[ -f "$task" ] || fail "no backup task"
grep -qF '<Description>Backs up the client credits of eMule and aMule' "$task" ||
  fail "the task is not the installer's: $(cat "$task")"
arguments=$(sed -n 's|.*<Arguments>\(.*\)</Arguments>.*|\1|p' "$here/../../installer/ratiobooks.nsi")
[ "$arguments" = 'backup --into "%LOCALAPPDATA%\Ratiobooks\Backups"' ] ||
  fail "the task runs: $arguments"
local_app_data=$(wine_run winepath -u "$(wine_run cmd /c echo %LOCALAPPDATA% | tr -d '\r')" | tr -d '\r')
mkdir -p "$local_app_data/eMule/config"
: >"$local_app_data/eMule/config/preferences.ini"
printf '\x12\x00\x00\x00\x00' >"$local_app_data/eMule/config/clients.met"
# As Task Scheduler starts it: the variable filled in, the command line passed on as it stands.
printf '@"%s\\ratiobooks-cli.exe" %s\r\n' "$target" "$arguments" >"$prefix/drive_c/users/Public/task.bat"
wine_run cmd /c 'C:\users\Public\task.bat' | tr -d '\r' | grep -q '^eMule .*: clients.met read' ||
  fail "the task's command backed up nothing"
ls "$local_app_data/Ratiobooks/Backups/"eMule-*.rbk >/dev/null || fail "no backup in %LOCALAPPDATA%"

# Opened from a file, as Explorer opens it: the title names the file.
credits="$prefix/drive_c/users/Public/credits.rbk"
printf '\x12\x00\x00\x00\x00' >"$prefix/drive_c/empty.met"
"$linux_cli" merge -o "$credits" "$prefix/drive_c/empty.met" 2>/dev/null
wine_run "$target\\ratiobooks.exe" 'C:\users\Public\credits.rbk' &
program=$!
# The window shows before the file is open: its title names the file once it is.
caption=""
for _ in $(seq 100); do
  caption=$(wine_run "$probe" --leave-open | tr -d '\r')
  [[ $caption == *" - credits.rbk" ]] && break
  sleep 0.2
done
echo "window: $caption"
[[ $caption == *" - credits.rbk" ]] || fail "the window opened from credits.rbk is titled \"$caption\""

# While it runs the uninstaller gives up (silently: exit code 2) and removes nothing. _?= keeps
# it in the program folder, so its exit code is the uninstall's.
status=0
wine_run "$target\\Uninstall.exe" /S "_?=$target" || status=$?
[ "$status" -eq 2 ] || fail "uninstall while running ended with $status"
[ -f "$unix_target/ratiobooks.exe" ] || fail "the running program was removed"
wine_run reg query "$classes\\.rbk" >/dev/null 2>&1 || fail "the file type went while the program ran"

wine_run "$probe" >/dev/null # closes the program
wait "$program"
wine_run "$target\\Uninstall.exe" /S "_?=$target"
[ ! -e "$unix_target/ratiobooks.exe" ] || fail "not uninstalled"
if wine_run reg query "$classes\\.rbk" >/dev/null 2>&1; then fail ".rbk left associated"; fi
if wine_run reg query "$classes\\TallnoxRatiobooks.rbk" >/dev/null 2>&1; then fail "class left"; fi
if wine_run reg query "$environment" /v Path | tr -d '\r' | grep -qF "$target"; then
  fail "left on the PATH"
fi
[ ! -e "$task" ] || fail "the backup task is left"
WINEPREFIX=$prefix wineserver --wait
echo "the file type, the Start-menu folder, the PATH, the backup task and the running program: as expected"
# Passed: the prefix (over a gigabyte) goes; after a failure it stays to be looked into.
rm -rf "$prefix"
