#!/usr/bin/env bash
# Run under xvfb-run by scripts/deb-root-check.sh: starts the installed
# launcher wobrix-zine-42 with its frame trace, answers the setup screen
# ("n", no music) and the card dialogue ("a") as the trace shows each screen,
# clicks the title picture, and takes F12 screenshots until one is the menu
# as the headless host draws it (REFERENCE, a PNG of
# scripts/appstream-screenshots.sh --raw). Then ends the reader.
# Usage: deb-menu-run.sh REFERENCE LOG; exit status 0 once the menu was seen.
set -u
reference=$1
log=$2
data="${XDG_DATA_HOME:-$HOME/.local/share}/wobrix-zine-42"

SDL_AUDIODRIVER=dummy RU42_TRACE_FRAMES=1 wobrix-zine-42 >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null' EXIT

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds.
wait_for() {
  local end=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -ge "$end" ] && return 1
    sleep 0.1
  done
}
find_window() { window=$(xdotool search --onlyvisible --name '^RU#42' 2>/dev/null | head -n 1); [ -n "$window" ]; }
has_mode() { grep -q "^frame .* mode $1 " "$log"; }
# key_until_mode KEY MODE: KEY again every few seconds until a frame in MODE.
key_until_mode() {
  local end=$(($(date +%s) + 40))
  until has_mode "$2"; do
    xdotool windowfocus --sync "$window" key "$1" 2>/dev/null
    wait_for 3 has_mode "$2" && return 0
    [ "$(date +%s)" -ge "$end" ] && return 1
  done
}
# menu_shown: an F12 screenshot, true when it has the reference's bytes.
saved() { grep -c "screenshot saved to" "$log"; }
shots=0
menu_shown() {
  local before
  before=$(saved)
  xdotool windowfocus --sync "$window" key F12 2>/dev/null
  shots=$((shots + 1))
  wait_for 5 eval '[ "$(saved)" -gt "$before" ]' || return 1
  cmp -s "$(grep "screenshot saved to" "$log" | tail -n 1 | sed 's/.*screenshot saved to //')" "$reference"
}
# A click on the middle of the window, (320, 240) of the picture, where the
# headless run clicks; again every few seconds until the menu shows.
click_until_menu() {
  local end=$(($(date +%s) + 40))
  eval "$(xdotool getwindowgeometry --shell "$window")"
  while :; do
    xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2)) sleep 0.3 click 1
    wait_for 4 menu_shown && return 0
    [ "$(date +%s)" -ge "$end" ] && return 1
  done
}

wait_for 30 find_window || { echo "no reader window"; exit 1; }
key_until_mode n 0012 || { echo "no card dialogue after the music answer"; exit 1; }
key_until_mode a 0101 || { echo "no title picture after the card key"; exit 1; }
click_until_menu || { echo "the menu did not show after clicks on the title picture"; exit 1; }
echo "the menu, as the headless host draws it, after $(grep -c '^frame ' "$log") frames (screenshot $shots)"
rm -f "$data"/wobrix42-screenshot-*.png
# SIGTERM ends the reader as closing the window does, with status 0.
kill -TERM "$pid"
wait_for 20 eval '! kill -0 "$pid" 2>/dev/null' || { echo "the reader did not end on SIGTERM"; exit 1; }
wait "$pid"
