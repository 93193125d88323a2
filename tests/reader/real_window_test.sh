#!/bin/sh
# The menu as a user meets it in the real SDL2 window, on a private X server:
# music "n", card "a", a click on the title picture, click the right arrow
# (the page header changes),
# click DOS (the reader ends with exit code 0). Every step waits for what it
# needs to see, with a deadline: the window, the screens of the start-up (in
# the frames the reader traces), and the page header cell as the headless
# host draws it for the same input.
# Usage: real_window_test.sh READER_EXECUTABLE HEADLESS_HOST
# Fails at once when Xvfb, xdotool or ImageMagick is missing.
set -u
reader=$1
headless=$2
. "$(dirname "$0")/../../scripts/private_x.sh"
wz_require Xvfb xdotool import compare convert
wz_require_executables "$reader" "$headless"
wz_begin
work=$wz_work

cell() { convert "$1" -crop 8x16+584+80 +repage "$2"; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" = "0" ]; }
# The page header's digit cell in the window shows what the headless host drew.
header_is() {
  import -window "$wz_window" "$work/shot.png" 2>/dev/null && cell "$work/shot.png" "$work/shot-digit.png" &&
    same "$work/shot-digit.png" "$work/ref/$1-digit.png"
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

wz_x_start || { echo "the X server did not start"; exit 1; }

# The reader opens its files in the current folder: run a copy of it there.
cp "$reader" "$work/run/"
wz_start_reader "$work/out.txt" "$work/run" "./$(basename "$reader")" || { echo "no reader window"; exit 1; }
wz_wait_for 30 wz_has_frame || { echo "the reader presented no frame"; exit 1; }
wz_key_until_mode n 0012 || { echo "no card dialogue after the music answer"; cat "$work/out.txt"; exit 1; }
wz_key_until_mode a 0101 || { echo "no title picture after the card key"; cat "$work/out.txt"; exit 1; }

# The title picture takes a click once it is shown.
xdotool mousemove --sync --window "$wz_window" 320 240
wz_click_until 5 header_is page1 || { echo "the menu did not show page 1 after a click on the title picture"; exit 1; }
xdotool mousemove --sync --window "$wz_window" 100 450
wz_click
wz_wait_for 30 header_is page2 || { echo "the page header did not change after the right arrow"; exit 1; }

xdotool mousemove --sync --window "$wz_window" 370 450
wz_click
wz_wait_exit 30 || { echo "the reader did not end after the DOS button"; exit 1; }
code=$wz_exit_code
if [ "$code" != 0 ]; then
  echo "exit code $code"
  cat "$work/out.txt"
  exit 1
fi
echo "page turned, DOS button ended the reader with exit code 0"
