#!/bin/sh
# The menu as a user meets it in the real SDL2 window, on a private X server:
# music "n", card "a", a click on the title picture, click the right arrow
# (the page header changes),
# click DOS (the reader ends with exit code 0). Every step waits for what it
# needs to see, with a deadline: the window, the screens of the start-up (in
# the frames the reader traces), and the page header cell as the headless
# host draws it for the same input.
# Usage: real_window_test.sh READER_EXECUTABLE HEADLESS_HOST
# Exit code 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u
reader=$1
headless=$2
for tool in Xvfb xdotool import compare convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool not installed"; exit 77; }
done
[ -x "$reader" ] || { echo "skipped: no reader executable at $reader"; exit 77; }
[ -x "$headless" ] || { echo "skipped: no headless host at $headless"; exit 77; }

work=$(mktemp -d)
cleanup() {
  [ -n "${reader_pid:-}" ] && kill "$reader_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds, false when
# it has not within SECONDS. (sh has no local variables: wait_end is its own.)
wait_for() {
  limit=$1
  shift
  wait_end=$(($(date +%s) + limit))
  until "$@"; do
    [ "$(date +%s)" -ge "$wait_end" ] && return 1
    sleep 0.05
  done
}
frames() { grep -c "^frame .* mode $1 " "$work/out.txt"; }
has_frame() { [ "$(frames "$1")" -gt 0 ]; }
cell() { convert "$1" -crop 8x16+584+80 +repage "$2"; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" = "0" ]; }
# The page header's digit cell in the window shows what the headless host drew.
header_is() {
  import -window "$window" "$work/shot.png" 2>/dev/null && cell "$work/shot.png" "$work/shot-digit.png" &&
    same "$work/shot-digit.png" "$work/ref/$1-digit.png"
}
# A key, pressed again every few seconds until the reader presents a frame
# in the mode that follows it.
key_until_mode() {
  retry_end=$(($(date +%s) + 40))
  while :; do
    xdotool windowfocus --sync "$window" key "$1" 2>/dev/null
    wait_for 5 has_frame "$2" && return 0
    [ "$(date +%s)" -ge "$retry_end" ] && return 1
  done
}

# The same input in the headless host: its captures are what the window
# must show.
mkdir "$work/ref" "$work/run"
cp "$reader" "$work/ref/"
cat >"$work/script.txt" <<'SCRIPT'
at 100ms key 0x31 'n'
at 200ms key 0x1E 'a'
at 1500ms down left
at 1600ms up left
at 5s capture page1
at 5100ms mouse 100 450
at 5200ms down left
at 5300ms up left
at 9s capture page2
SCRIPT
"$headless" --script "$work/script.txt" --dir "$work/ref" --captures "$work/ref" >"$work/ref/out.txt" 2>&1
for p in page1 page2; do
  cell "$work/ref/$p.png" "$work/ref/$p-digit.png" || { echo "no headless capture $p"; exit 1; }
done
same "$work/ref/page1-digit.png" "$work/ref/page2-digit.png" && { echo "the headless pages show the same header"; exit 1; }

# The X server takes a free display number itself and writes it, with a
# newline, once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
display_named() { [ "$(wc -l <"$work/display")" -ge 1 ]; }
wait_for 30 display_named || { echo "the X server did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# The reader opens its files in the current folder: run a copy of it there.
cp "$reader" "$work/run/"
cd "$work/run" || exit 1
SDL_AUDIODRIVER=dummy RU42_TRACE_FRAMES=1 "./$(basename "$reader")" >"$work/out.txt" 2>&1 &
reader_pid=$!

find_window() { window=$(xdotool search --onlyvisible --name '^RU#42$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_for 30 find_window || { echo "no reader window"; exit 1; }
wait_for 30 grep -q "^frame " "$work/out.txt" || { echo "the reader presented no frame"; exit 1; }
key_until_mode n 0012 || { echo "no card dialogue after the music answer"; cat "$work/out.txt"; exit 1; }
key_until_mode a 0101 || { echo "no title picture after the card key"; cat "$work/out.txt"; exit 1; }

# A click as a hand makes it: the button stays down for a moment. The title
# picture takes it once it is shown: clicked again every few seconds until
# the menu shows page 1.
click() { xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; }
menu_after_click() {
  retry_end=$(($(date +%s) + 40))
  while :; do
    click
    wait_for 5 header_is page1 && return 0
    [ "$(date +%s)" -ge "$retry_end" ] && return 1
  done
}
xdotool mousemove --sync --window "$window" 320 240
menu_after_click || { echo "the menu did not show page 1 after a click on the title picture"; exit 1; }
xdotool mousemove --sync --window "$window" 100 450
click
wait_for 30 header_is page2 || { echo "the page header did not change after the right arrow"; exit 1; }

xdotool mousemove --sync --window "$window" 370 450
click
reader_ended() { ! kill -0 "$reader_pid" 2>/dev/null; }
wait_for 30 reader_ended || { echo "the reader did not end after the DOS button"; exit 1; }
wait "$reader_pid"
code=$?
reader_pid=""
if [ "$code" != 0 ]; then
  echo "exit code $code"
  cat "$work/out.txt"
  exit 1
fi
echo "page turned, DOS button ended the reader with exit code 0"
