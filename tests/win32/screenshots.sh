#!/usr/bin/env bash
# Screenshots of the real window under Xvfb and Wine, at a small font (96 DPI), a large one
# (144 DPI) and at 288 DPI, where the 1024 x 768 screen keeps the window smaller: the
# window as it starts, with its File menu open (and the greyed Save reached by the arrow keys),
# its Import menu (the longest prompt), the idle text under the pointer, the About box, the Open
# dialog, the report after an import through the real dialogs, the clients view of what was
# imported (also searched), and the question Ctrl+X then asks. The window must have its outer
# size, and No to that question must close it.
#   screenshots.sh ratiobooks.exe OUTPUT-FOLDER PREFIX-BASE
# Exit status 77 (skipped) when Xvfb, xdotool or ImageMagick's import is missing.
set -euo pipefail
exe=$1
loader=$("$(dirname "$0")/../../cmake/wine-loader.sh" "$exe")
out=$2
base=$3
for tool in Xvfb xdotool import wine wineserver; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$work/start" # the folder the program starts in

# A prefix per DPI, made once: Wine draws the window frames itself (there is no window manager).
prepare() {
  export WINEPREFIX=$base-$1
  # Made, or brought up to date after a change of Wine, as every test prefix is; its server,
  # started with no display, ended, so that the program's starts one with this display.
  "$(dirname "$0")/../../cmake/wine-run.sh" "$WINEPREFIX"
  wineserver -k 2>/dev/null || true
  [ -f "$WINEPREFIX/.screenshot-ready" ] && { add_peer_folders; return; }
  # Wine's own fonts (Tahoma, and Marlett for the caption buttons), where the system has them.
  if [ -d /usr/share/wine/fonts ]; then
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver --wait
  touch "$WINEPREFIX/.screenshot-ready"
  add_peer_folders
}

# aMule's and eMule's folders, which the file dialogs list below their own controls.
add_peer_folders() {
  local profile
  for profile in "$WINEPREFIX"/drive_c/users/*/AppData; do
    [ "$(basename "$(dirname "$profile")")" = Public ] && continue
    mkdir -p "$profile/Roaming/aMule" "$profile/Local/eMule/config"
  done
}

# Waits for a window by its caption and keeps a picture of it (none when no file is named).
shot_window() {
  local found=""
  for _ in $(seq 100); do
    found=$(xdotool search --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$found" ] && break
    sleep 0.1
  done
  [ -n "$found" ] || { echo "no window named $1"; return 1; }
  sleep 1
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$found")"
  echo "  $1: ${WIDTH}x${HEIGHT} at $X,$Y"
  [ -z "$2" ] || import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}

shoot() {
  # The outer size in pixels, within 12 % of the size given: a font of another size has its own
  # proportions (Tahoma is 21 pixels high at 144 DPI, not 13 x 1.5).
  local dpi=$1 suffix=$2 width=$3 height=$4 logo=${5:-}
  prepare "$dpi"
  (cd "$work/start" && exec "$loader" "$exe") &
  local program=$! id=""
  for _ in $(seq 300); do
    id=$(xdotool search --name '^Tallnox Ratiobooks V' 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no window at $dpi DPI"; return 1; }
  sleep 2 # painted
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "$dpi DPI: window ${WIDTH}x${HEIGHT} at $X,$Y"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/main-window$suffix.png"
  if [ $((WIDTH * 100)) -lt $((width * 88)) ] || [ $((WIDTH * 100)) -gt $((width * 112)) ] ||
    [ $((HEIGHT * 100)) -lt $((height * 88)) ] || [ $((HEIGHT * 100)) -gt $((height * 112)) ]; then
    echo "the window is ${WIDTH}x${HEIGHT} at $dpi DPI, not about ${width}x${height}"
    return 1
  fi

  # The File menu, opened from the keyboard, with the first item's prompt in the status bar.
  xdotool windowfocus "$id" 2>/dev/null || true
  xdotool key alt+f
  sleep 1
  import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 20))+${X}+${Y}" +repage \
    "$out/file-menu$suffix.png"
  # The arrow keys reach the greyed Save too, and its prompt shows over the whole bar.
  xdotool key Down Down
  sleep 0.5
  import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 20))+${X}+${Y}" +repage \
    "$out/file-menu-greyed$suffix.png"
  xdotool key Escape Escape
  sleep 0.5
  # The Import menu: its first prompt is the longest; where the bar cuts it, the whole prompt
  # shows above the bar.
  xdotool key alt+i
  sleep 1
  import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 20))+${X}+${Y}" +repage \
    "$out/import-menu$suffix.png"
  xdotool key Escape Escape
  sleep 0.5

  # The idle text under the pointer (where the bar cuts it, its whole text as a tooltip), with
  # Caps Lock on for the while: CAP in its pane.
  xdotool windowfocus "$id" 2>/dev/null || true
  xdotool key Caps_Lock
  xdotool mousemove $((X + 40)) $((Y + HEIGHT - 12))
  sleep 2
  import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 20))+${X}+${Y}" +repage \
    "$out/idle-text$suffix.png"
  xdotool key Caps_Lock

  # A click on the logo opens the About box.
  # (Where the window is capped, the menu bar wraps the logo onto a second line: how far
  # below the window's top to click is given then.)
  xdotool mousemove $((X + WIDTH - 60)) $((Y + ${logo:-$((HEIGHT * 31 / 320))})) click 1
  shot_window '^About Tallnox Ratiobooks$' "$out/about$suffix.png" || return 1
  xdotool key Return
  sleep 0.5

  # The Open dialog, in the middle of the screen: the whole screen is kept.
  xdotool windowfocus "$id" 2>/dev/null || true
  xdotool key ctrl+o
  shot_window '^Open a Tallnox RatiobookFile$' "" || return 1
  import -window root "$out/open-dialog$suffix.png"
  xdotool key Escape
  sleep 0.5

  # An import through the real dialogs: the menu from the keyboard, the file's path typed into
  # the dialog, Yes to the format question; the report then shows the file's counts.
  xdotool windowfocus "$id" 2>/dev/null || true
  xdotool key alt+i Down Return
  shot_window '^Import a eMule clients.met$' "" || return 1
  xdotool key End shift+Home # the name field holds the pattern "*.met"
  xdotool type --delay 20 "$(winepath -w "$work/start/clients.met")"
  xdotool key Return
  shot_window '^Import \?$' "" || { import -window root "$out/import-failed$suffix.png"; return 1; }
  xdotool key Return
  sleep 1
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/after-import$suffix.png"
  # The counts changed what the report shows.
  if [ "$(compare -metric AE "$out/main-window$suffix.png" "$out/after-import$suffix.png" \
    null: 2>&1 || true)" = 0 ]; then
    echo "the report looks the same after the import at $dpi DPI"
    return 1
  fi

  # The clients view from its key, over the imported records; then narrowed by a part of the
  # user hash typed into its search box (reached from the list by Shift+Tab twice); its close
  # box (Alt+F4) only hides it.
  xdotool windowfocus "$id" 2>/dev/null || true
  xdotool key ctrl+l
  shot_window '^Clients$' "$out/clients$suffix.png" || return 1
  local clients
  clients=$(xdotool search --name '^Clients$' | head -n1)
  xdotool windowfocus "$clients" 2>/dev/null || true
  xdotool key shift+Tab shift+Tab
  xdotool type --delay 20 "1a"
  shot_window '^Clients$' "$out/clients-search$suffix.png" || return 1
  xdotool key alt+F4
  sleep 0.5

  # Exit from its shortcut key asks first about the data the import brought (the question has
  # the main window's caption, so the whole screen is kept); No closes the program.
  xdotool windowfocus "$id" 2>/dev/null || true
  xdotool key ctrl+x
  sleep 1
  if ! kill -0 "$program" 2>/dev/null; then
    echo "Ctrl+X closed the window without asking about the unsaved data at $dpi DPI"
    return 1
  fi
  import -window root "$out/exit-question$suffix.png"
  xdotool key n
  for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then
    echo "No to the question on Ctrl+X did not close the window at $dpi DPI"
    return 1
  fi
  wineserver -k 2>/dev/null || true
}

# A new-layout clients.met of 40 records, every other one with a SUI key.
python3 - "$work/start/clients.met" <<'PYTHON'
import struct, sys
records = []
for n in range(40):
    user = bytes((n * 7 + i * 13) % 256 for i in range(15)) + bytes([n | 1])
    sui = 76 if n % 2 == 0 else 0
    records.append(struct.pack('<16s5IHB80s', user, 1000 * n, 500 * n, 1700000000 + n, 0, 0, 0,
                               sui, bytes([n + 1]) * sui + bytes(80 - sui)))
with open(sys.argv[1], 'wb') as out:
    out.write(struct.pack('<BI', 0x12, len(records)) + b''.join(records))
PYTHON

shoot 96 "" 480 320
shoot 144 "-large" 720 480
shoot 288 "-288" 1024 768 137
echo "screenshots in $out"
