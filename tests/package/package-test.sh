#!/usr/bin/env bash
# The Debian package as a user meets it: built by CPack from the build tree, checked by lintian,
# unpacked into a throw-away root whose programs then run (the window opened from a file under an
# X server of its own, the manual pages rendered, the completion asked, the metainfo, desktop
# entry and MIME type validated), and, where the test runs as root, installed with dpkg -i and
# removed again.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
installed=""
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  # Never left installed: removed however the test ends.
  [ -n "$installed" ] && dpkg --purge ratiobooks >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
for tool in cpack lintian dpkg-deb man appstreamcli desktop-file-validate update-mime-database; do
  command -v "$tool" >/dev/null ||
    fail "no $tool: scripts/install-deps.sh test-linux installs what this test needs"
done

# Built into a folder of the test's own, so a package that `make package` left is not touched.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/ratiobooks_*.deb)

report=$(lintian --fail-on error "$deb" 2>&1) || { echo "$report"; fail "lintian reports an error"; }
grep -v "running with root privileges" <<<"$report" || true # its warnings, shown

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
share=$root/usr/share
# The unpacked programs run from there.
"$bin/ratiobooks-cli" --version | grep -qx "ratiobooks-cli [0-9.]*" || fail "ratiobooks-cli --version"
"$bin/ratiobooks" --version | grep -qx "ratiobooks [0-9.]*" || fail "ratiobooks --version"
env -u DISPLAY "$bin/ratiobooks" --help | grep -q "Usage: ratiobooks" || fail "ratiobooks --help"
printf '\x12\x00\x00\x00\x00' >"$work/clients.met"
"$bin/ratiobooks-cli" merge -o "$work/credits.rbk" "$work/clients.met"
[ -s "$work/credits.rbk" ] || fail "ratiobooks-cli merge wrote nothing"

# The manual pages render, and say every option each program's --help lists.
for program in ratiobooks ratiobooks-cli; do
  [ -f "$share/man/man1/$program.1.gz" ] ||
    fail "no manual page of $program (help2man was missing when the build was configured)"
  page=$(MANWIDTH=200 man -l "$share/man/man1/$program.1.gz" 2>"$work/man.err")
  [ -s "$work/man.err" ] && { cat "$work/man.err"; fail "man $program warns"; }
  commands=("")
  [ "$program" = ratiobooks-cli ] &&
    commands+=($("$bin/$program" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p'))
  for command in "${commands[@]}"; do
    for option in $("$bin/$program" $command --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      grep -q -- "$option" <<<"$page" || fail "man $program lacks $command $option"
    done
    [ -n "$command" ] && { grep -q "^   $command\$" <<<"$page" || fail "man $program lacks $command"; }
  done
done

# The backup's systemd user units, which nothing enables.
for unit in ratiobooks-backup.service ratiobooks-backup.timer; do
  [ -f "$root/usr/lib/systemd/user/$unit" ] || fail "no $unit"
done
[ ! -e "$root/etc/systemd/user" ] || fail "the package enables a unit"

appstreamcli validate --no-net "$share/metainfo/net.tallnox.ratiobooks.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
desktop-file-validate "$share/applications/ratiobooks.desktop"
grep -qx 'Exec=ratiobooks %f' "$share/applications/ratiobooks.desktop" || fail "Exec takes no file"
grep -qx 'MimeType=application/x-ratiobooks;' "$share/applications/ratiobooks.desktop" ||
  fail "desktop entry declares no MIME type"
# The MIME database a desktop builds from the package knows .rbk files, with their icon.
mkdir -p "$work/mime/packages"
cp "$share/mime/packages/ratiobooks.xml" "$work/mime/packages/"
# (It is told that the folder is one of the places searched, so that it warns only of the file.)
XDG_DATA_DIRS=$work XDG_DATA_HOME=$work update-mime-database "$work/mime" 2>"$work/mime.err"
[ -s "$work/mime.err" ] && { cat "$work/mime.err"; fail "update-mime-database warns"; }
grep -q 'application/x-ratiobooks:\*\.rbk' "$work/mime/globs2" || fail "no glob for .rbk"
grep -q 'application/x-ratiobooks:ratiobooks' "$work/mime/icons" || fail "no icon for .rbk"
[ -f "$share/icons/hicolor/48x48/apps/ratiobooks.png" ] || fail "no icon"

# The completion offers the commands, and the options of a command.
completions=$(PATH=$bin:$PATH bash -c '
  source "$1"
  COMP_WORDS=(ratiobooks-cli pe); COMP_CWORD=1; _ratiobooks_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(ratiobooks-cli export --fo); COMP_CWORD=2; _ratiobooks_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(ratiobooks-cli export --format ""); COMP_CWORD=3; _ratiobooks_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(ratiobooks-cli dump --sort d); COMP_CWORD=3; _ratiobooks_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(ratiobooks-cli prune --d); COMP_CWORD=2; _ratiobooks_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(ratiobooks-cli ba); COMP_CWORD=1; _ratiobooks_cli; echo "${COMPREPLY[*]}"
  COMP_WORDS=(ratiobooks-cli restore --i); COMP_CWORD=2; _ratiobooks_cli; echo "${COMPREPLY[*]}"
  cd "$2" && COMP_WORDS=(ratiobooks-cli backup --into r); COMP_CWORD=3; _ratiobooks_cli; echo "${COMPREPLY[*]}"
' _ "$share/bash-completion/completions/ratiobooks-cli" "$work")
[ "$completions" = $'peers\n--format --force\nnew old trusted\ndownloaded\n--damaged\nbackup\n--identity\nroot' ] ||
  fail "completion gave: $completions"

# The window opened from a file, on an X server of the test's own: its title names the file.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  # The server picks a free display and names it, so that tests run side by side never share one.
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=:$(cat "$work/display")
  # On that server, whatever platform the caller chose for Qt (make check runs ctest offscreen).
  (cd "$work" && DISPLAY=$display QT_QPA_PLATFORM=xcb HOME=$work exec "$bin/ratiobooks" credits.rbk) \
    >/dev/null 2>&1 &
  window=$!
  title=""
  for _ in $(seq 300); do # a busy machine may take its time to start the window
    title=$(DISPLAY=$display xdotool search --all --pid "$window" --name 'Ratiobooks' getwindowname 2>/dev/null | head -1) || true
    [[ $title == *" - credits.rbk" ]] && break # the window shows before the file is open
    sleep 0.1
  done
  kill "$window" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
  [[ $title == *" - credits.rbk" ]] || fail "the window opened from credits.rbk is titled \"$title\""
  echo "the window opened from credits.rbk: \"$title\""
else
  echo "no Xvfb or xdotool: the window's start from a file is not checked"
fi

# Installed as a user installs it, where the test may; the trap removes it again.
if [ "$(id -u)" -eq 0 ]; then
  if dpkg-query -W -f='${Status}' ratiobooks 2>/dev/null | grep -q 'install ok installed'; then
    echo "ratiobooks is installed on this machine already: not installing over it"
  else
    installed=yes
    for _ in $(seq 60); do
      dpkg -i "$deb" >"$work/dpkg.log" 2>&1 && break
      grep -q 'lock' "$work/dpkg.log" || { cat "$work/dpkg.log"; fail "dpkg -i"; }
      sleep 2 # another installation holds dpkg's lock
    done
    /usr/bin/ratiobooks-cli --version | grep -q "^ratiobooks-cli " || fail "installed ratiobooks-cli"
    man -w ratiobooks-cli >/dev/null || fail "man ratiobooks-cli after installing"
    # The installed units, with the installed program they name and the manual page they cite.
    if command -v systemd-analyze >/dev/null; then
      mkdir -m 700 "$work/runtime"
      XDG_RUNTIME_DIR=$work/runtime systemd-analyze verify --user \
        /usr/lib/systemd/user/ratiobooks-backup.service /usr/lib/systemd/user/ratiobooks-backup.timer ||
        fail "systemd-analyze verify of the installed units"
      [ ! -e /etc/systemd/user/timers.target.wants/ratiobooks-backup.timer ] ||
        fail "installing enabled the backup timer"
    else
      echo "no systemd-analyze: the installed units are not verified"
    fi
    dpkg --purge ratiobooks >/dev/null
    installed=""
    [ ! -e /usr/bin/ratiobooks-cli ] || fail "ratiobooks-cli left behind"
  fi
fi
echo "the package builds, passes lintian, unpacks, runs, installs and goes again"
