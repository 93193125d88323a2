#!/bin/sh
# The pictures as a new user meets them in the real SDL2 window, on a private
# X server: music "n", card "a"; the title picture shows in its own colours;
# a click brings the menu; two clicks on the right arrow turn to page 3/7; a
# click on the picture title "Bytefest '96" opens the picture, its pixels
# those of the issue tool's PNG of the item; a click elsewhere brings the menu
# page back with the pointer on that title; the DOS button ends the reader.
# The menu screens are compared with the headless host's frames of the same
# clicks, the pictures with the issue tool's PNGs (within the 6-bit DAC's
# rounding of 8-bit palette components).
# Usage: real_window_pictures_test.sh READER ISSUE_TOOL HEADLESS_HOST
# Exit code 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u
reader=$1
issuetool=$2
headless=$3
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool not installed"; exit 77; }
done
for f in "$reader" "$issuetool" "$headless"; do
  [ -x "$f" ] || { echo "skipped: no executable at $f"; exit 77; }
done

work=$(mktemp -d)
cleanup() {
  [ -n "${reader_pid:-}" ] && kill "$reader_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*"; exit 1; }

# The references: the title picture and the picture of page 2 entry 2 (item
# 74) as the issue tool decodes them; the menu frames of the same clicks from
# the headless host.
mkdir "$work/ref" "$work/run"
"$issuetool" extract "$reader" --fixed 0 --png -o "$work/ref" >/dev/null || fail "issue tool: title picture"
"$issuetool" extract "$reader" 2 2 --png -o "$work/ref" >/dev/null || fail "issue tool: item 74"
cp "$reader" "$work/run/"
cat >"$work/script.txt" <<'EOF'
at 100ms key 0x31 'n'
at 200ms key 0x1E 'a'
at 1500ms mouse 320 240
at 1500ms down left
at 1600ms up left
at 3500ms capture page1
at 3600ms mouse 100 450
at 3600ms down left
at 3700ms up left
at 5500ms down left
at 5600ms up left
at 7500ms capture page3
at 7600ms mouse 40 152
at 7600ms down left
at 7700ms up left
at 9500ms mouse 600 60
at 9500ms down left
at 9600ms up left
at 11500ms capture back
EOF
"$headless" --dir "$work/run" --script "$work/script.txt" --captures "$work/ref" >/dev/null ||
  fail "headless reference run failed"

# A free display number.
display=""
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

cd "$work/run" || exit 1
SDL_AUDIODRIVER=dummy "./$(basename "$reader")" >"$work/out.txt" 2>&1 &
reader_pid=$!
window=$(xdotool search --sync --onlyvisible --name 'RU#42' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no reader window"
sleep 0.5
xdotool windowfocus "$window" 2>/dev/null
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "640x480" ] || fail "the window is $geometry, not 640x480"

click() { xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; }
shot() { import -window "$window" "$work/$1.png" 2>/dev/null; }
# Pixels of shot NAME that differ from REF by more than FUZZ.
differing() { compare -metric AE -fuzz "$3" "$work/$1.png" "$2" null: 2>&1 | cut -d' ' -f1; }
# Takes shots until at most MAX pixels differ from REF, for up to 15 s.
wait_for() {
  name=$1 ref=$2 fuzz=$3 max=$4
  for _ in $(seq 75); do
    shot "$name"
    n=$(differing "$name" "$ref" "$fuzz")
    case $n in ''|*[!0-9]*) ;; *) [ "$n" -le "$max" ] && return 0 ;; esac
    sleep 0.2
  done
  echo "$name: $n pixels differ from $(basename "$ref")"
  return 1
}

xdotool key n
sleep 0.3
xdotool key a
# The title picture in its colours; the reader's pointer (16x16) stands over
# it in the middle, where the mouse driver's reset put it.
xdotool mousemove --window "$window" 320 240
wait_for title "$work/ref/fixed-0-title.png" 2% 256 || exit 1
click
wait_for page1 "$work/ref/page1.png" 0 0 || exit 1

xdotool mousemove --window "$window" 100 450
sleep 0.3
click
sleep 2  # fade out, the next page, fade in
click
wait_for page3 "$work/ref/page3.png" 0 0 || exit 1

# The picture, at once and whole; nothing moved the pointer since the click.
xdotool mousemove --window "$window" 40 152
sleep 0.3
click
wait_for picture "$work/ref/item-074.png" 2% 0 || exit 1

xdotool mousemove --window "$window" 600 60
sleep 0.3
click
# The same page, with the pointer back on the title at (40, 152).
wait_for back "$work/ref/back.png" 0 0 || exit 1

xdotool mousemove --window "$window" 370 450
sleep 0.3
click
for _ in $(seq 100); do kill -0 "$reader_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$reader_pid" 2>/dev/null && fail "the reader did not end after the DOS button"
wait "$reader_pid"
code=$?
reader_pid=""
[ "$code" = 0 ] || { cat "$work/out.txt"; fail "exit code $code"; }
echo "title picture, menu, picture and the menu back as in the headless host and the issue tool"
