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
# Fails at once when Xvfb, xdotool or ImageMagick is missing.
set -u
reader=$1
issuetool=$2
headless=$3
. "$(dirname "$0")/../../scripts/private_x.sh"
wz_require Xvfb xdotool import compare
wz_require_executables "$reader" "$issuetool" "$headless"
wz_begin
work=$wz_work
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

wz_x_start || fail "the X server did not start"
wz_start_reader "$work/out.txt" "$work/run" "./$(basename "$reader")" || fail "no reader window"
wz_wait_for 30 wz_has_frame || fail "the reader presented no frame"
geometry=$(xdotool getwindowgeometry "$wz_window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "640x480" ] || fail "the window is $geometry, not 640x480"

shot() { import -window "$wz_window" "$work/$1.png" 2>/dev/null; }
# Pixels of shot NAME that differ from REF by more than FUZZ.
differing() { compare -metric AE -fuzz "$3" "$work/$1.png" "$2" null: 2>&1 | cut -d' ' -f1; }
# The shot NAME, taken now, differs from REF by at most MAX pixels.
shot_matches() {
  shot "$1"
  n=$(differing "$1" "$2" "$3")
  case $n in ''|*[!0-9]*) return 1 ;; esac
  [ "$n" -le "$4" ]
}
# Takes shots until at most MAX pixels differ from REF, for up to 15 s.
wait_for() {
  wz_wait_for 15 shot_matches "$@" && return 0
  echo "$1: $n pixels differ from $(basename "$2")"
  return 1
}

wz_key_until_mode n 0012 || fail "no card dialogue after the music answer"
wz_key_until_mode a 0101 || fail "no title picture after the card key"
# The title picture in its colours; the reader's pointer (16x16) stands over
# it in the middle, where the mouse driver's reset put it.
xdotool mousemove --window "$wz_window" 320 240
wait_for title "$work/ref/fixed-0-title.png" 2% 256 || exit 1
wz_click
wait_for page1 "$work/ref/page1.png" 0 0 || exit 1

# Two clicks on the right arrow: the second once the next page stands.
wz_move 100 450 || fail "the reader ended"
wz_click_until_frame && wz_wait_still || fail "no page after the right arrow"
wz_click
wait_for page3 "$work/ref/page3.png" 0 0 || exit 1

# The picture, at once and whole; nothing moved the pointer since the click.
wz_move 40 152 || fail "the reader ended"
wz_click
wait_for picture "$work/ref/item-074.png" 2% 0 || exit 1

wz_move 600 60 || fail "the reader ended"
wz_click
# The same page, with the pointer back on the title at (40, 152).
wait_for back "$work/ref/back.png" 0 0 || exit 1

wz_move 370 450 || fail "the reader ended"
wz_click
wz_wait_exit 10 || fail "the reader did not end after the DOS button"
code=$wz_exit_code
[ "$code" = 0 ] || { grep -v '^frame ' "$work/out.txt"; fail "exit code $code"; }
echo "title picture, menu, picture and the menu back as in the headless host and the issue tool"
