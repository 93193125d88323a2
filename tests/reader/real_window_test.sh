#!/bin/sh
# The menu as a user meets it in the real SDL2 window, on a private X server:
# music "n", card "a", a click on the title picture, click the right arrow
# (the page header changes), click DOS (the reader ends with exit code 0).
# Usage: real_window_test.sh READER_EXECUTABLE
# Exit code 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u
reader=$1
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool not installed"; exit 77; }
done
[ -x "$reader" ] || { echo "skipped: no reader executable at $reader"; exit 77; }

work=$(mktemp -d)
cleanup() {
  [ -n "${reader_pid:-}" ] && kill "$reader_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# The reader opens its files in the current folder: run a copy of it there.
cp "$reader" "$work"/
cd "$work" || exit 1
SDL_AUDIODRIVER=dummy "./$(basename "$reader")" >"$work/out.txt" 2>&1 &
reader_pid=$!

window=$(xdotool search --sync --onlyvisible --name 'RU#42' 2>/dev/null | head -n 1)
[ -n "$window" ] || { echo "no reader window"; exit 1; }
sleep 0.5
xdotool windowfocus "$window" 2>/dev/null
xdotool key n
sleep 0.3
xdotool key a
sleep 2  # the title picture

# A click as a hand makes it: the button stays down for a moment.
click() { xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; }
xdotool mousemove --window "$window" 320 240
click
sleep 3  # the menu fades in
shot() { import -window "$window" "$work/$1.png" 2>/dev/null; }
cell() { convert "$work/$1.png" -crop 8x16+584+80 +repage "$work/$1-digit.png"; }
differs() { [ "$(compare -metric AE "$work/$1" "$work/$2" null: 2>&1 | cut -d' ' -f1)" != "0" ]; }

shot page1
xdotool mousemove --window "$window" 100 450
sleep 0.3
click
sleep 3  # fade out, redraw, fade in
shot page2
cell page1
cell page2
if ! differs page1-digit.png page2-digit.png; then
  echo "the page header did not change after the right arrow"
  exit 1
fi

xdotool mousemove --window "$window" 370 450
sleep 0.3
click
for _ in $(seq 100); do kill -0 "$reader_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$reader_pid" 2>/dev/null; then
  echo "the reader did not end after the DOS button"
  exit 1
fi
wait "$reader_pid"
code=$?
reader_pid=""
if [ "$code" != 0 ]; then
  echo "exit code $code"
  cat "$work/out.txt"
  exit 1
fi
echo "page turned, DOS button ended the reader with exit code 0"
