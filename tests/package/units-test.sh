#!/usr/bin/env bash
# The systemd user units of the daily backup, as a user's manager loads them: checked by
# systemd-analyze verify (with the program the service names where it finds it), the timer
# seen to start the service daily, and the service's own command run in a home made here, where
# it backs up aMule's folder into the folder the unit names.
#   units-test.sh SOURCE_DIR RATIOBOOKS_CLI
set -euo pipefail
units=$1/res/linux
cli=$2
command -v systemd-analyze >/dev/null ||
  { echo "systemd-analyze is not installed (Debian package systemd); skipping"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The service finds ratiobooks-cli by name, as in /usr/bin; here it is the one just built.
mkdir -p "$work/units" "$work/runtime"
chmod 700 "$work/runtime"
sed "s|^ExecStart=ratiobooks-cli |ExecStart=$cli |" "$units/ratiobooks-backup.service" \
  >"$work/units/ratiobooks-backup.service"
cp "$units/ratiobooks-backup.timer" "$work/units/"
grep -q "^ExecStart=$cli " "$work/units/ratiobooks-backup.service" || fail "no ExecStart to check"
# The manual page the units name is checked where the package is installed (package-test.sh).
(cd "$work/units" && XDG_RUNTIME_DIR=$work/runtime \
  systemd-analyze verify --user --man=no ratiobooks-backup.service ratiobooks-backup.timer) ||
  fail "systemd-analyze verify"
# A command it cannot find is what verify is for: seen to be refused.
sed -i "s|^ExecStart=$cli |ExecStart=$work/missing/ratiobooks-cli |" "$work/units/ratiobooks-backup.service"
if (cd "$work/units" && XDG_RUNTIME_DIR=$work/runtime systemd-analyze verify --user --man=no \
    ratiobooks-backup.service >/dev/null 2>&1); then
  fail "verify took a service whose program is missing"
fi

grep -qx 'OnCalendar=daily' "$units/ratiobooks-backup.timer" || fail "the timer is not daily"
grep -qx 'WantedBy=timers.target' "$units/ratiobooks-backup.timer" || fail "the timer cannot be enabled"
# Only the timer is enabled by the user; the service has nothing to enable.
! grep -q '^\[Install\]' "$units/ratiobooks-backup.service" || fail "the service can be enabled"

# The service's command, as systemd runs it for a user whose home holds aMule's folder.
home=$work/home
mkdir -p "$home/.aMule"
: >"$home/.aMule/amule.conf"
printf '\x12\x00\x00\x00\x00' >"$home/.aMule/clients.met"
exec_line=$(sed -n 's/^ExecStart=//p' "$units/ratiobooks-backup.service")
exec_line=${exec_line//%h/$home}
read -r -a words <<<"$exec_line"
[ "${words[0]}" = ratiobooks-cli ] || fail "the service runs ${words[0]}"
words[0]=$cli
(cd / && HOME=$home WINEPREFIX= "${words[@]}") || fail "the service's command: ${words[*]}"
ls "$home/.local/share/ratiobooks/backups/"aMule-*.rbk >/dev/null || fail "no backup where the unit puts it"
echo "the units verify, and the service backs up into ~/.local/share/ratiobooks/backups"
