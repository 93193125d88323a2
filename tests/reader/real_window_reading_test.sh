#!/bin/sh
# Reading and saving as a user meets them in the real SDL2 window, on a
# private X server: music "n", card "a"; a click on the title picture (the
# menu shows); click the first article title (the article shows), the right
# arrow (its page turns), the up arrow (the same menu page is back); the
# floppy disk (the pointer becomes a disk), a title (its file appears), the
# floppy disk again (the arrow is back); DOS (exit code 0). The saved file
# must be the item as the issue tool extracts it.
# Every step waits for what it should bring about, with a deadline.
# Usage: real_window_reading_test.sh READER_EXECUTABLE ISSUE_TOOL
# Exit code 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -u
reader=$1
tool=$2
for t in Xvfb xdotool import compare convert cmp; do
  command -v "$t" >/dev/null 2>&1 || { echo "skipped: $t not installed"; exit 77; }
done
[ -x "$reader" ] || { echo "skipped: no reader executable at $reader"; exit 77; }
[ -x "$tool" ] || { echo "skipped: no issue tool at $tool"; exit 77; }

work=$(mktemp -d)
cleanup() {
  [ -n "${reader_pid:-}" ] && kill "$reader_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*"
  [ -f "$work/out.txt" ] && cat "$work/out.txt"
  exit 1
}

# The X server takes a free display number itself and writes it, with a
# newline, once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do [ "$(wc -l <"$work/display")" -ge 1 ] && break; sleep 0.1; done
[ "$(wc -l <"$work/display")" -ge 1 ] || fail "the X server did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

mkdir "$work/run" "$work/expected"
cp "$reader" "$work/run/"
"$tool" extract "$work/run/$(basename "$reader")" 0 3 -o "$work/expected" >/dev/null || fail "the issue tool could not extract page 0, entry 3"
cd "$work/run" || exit 1
SDL_AUDIODRIVER=dummy "./$(basename "$reader")" >"$work/out.txt" 2>&1 &
reader_pid=$!

window=$(xdotool search --sync --onlyvisible --name 'RU#42' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no reader window"

now() { date +%s%N; }
shot() { import -window "$window" "$work/$1.png" 2>/dev/null; }
crop() { convert "$work/$1.png" -crop "$2" +repage "$work/$3.png"; }
same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1)" = "0" ]; }
# Pixels of a part of the last shot that are yellow (the text colour) or dark.
yellow() { convert "$work/now.png" -crop "$1" +repage -fx "(r>0.8&&g>0.8&&b<0.3)?1:0" -format "%[fx:round(mean*w*h)]" info:; }
dark() { convert "$work/now.png" -crop "$1" +repage -fx "(r<0.2&&g<0.2&&b<0.3)?1:0" -format "%[fx:round(mean*w*h)]" info:; }
# The screen holds still: two shots in a row are the same.
settled() {
  cp "$work/now.png" "$work/before.png"
  sleep 0.2
  shot now
  same before now
}
# Runs the condition (a shell function over shot "now") until it holds, for
# at most $1 seconds.
until_true() {
  limit=$(( $(now) + $1 * 1000000000 ))
  shift
  while [ "$(now)" -lt "$limit" ]; do
    kill -0 "$reader_pid" 2>/dev/null || fail "the reader ended early"
    shot now && "$@" && return 0
    sleep 0.1
  done
  return 1
}
# A click as a hand makes it, at (x, y); repeated while nothing came of it
# within the given seconds, since a press that comes and goes while the
# reader is busy (a fade, the pause after a pointer change) is not seen, as
# on a PC.
click_until() {
  x=$1; y=$2; seconds=$3; shift 3
  for _ in 1 2 3; do
    xdotool mousemove --window "$window" "$x" "$y"
    xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
    until_true "$seconds" "$@" && return 0
  done
  return 1
}

menu_shown() { [ "$(yellow 8x16+584+80)" -gt 10 ] && settled; }
article_shown() { [ "$(yellow 8x16+32+80)" -gt 10 ] && [ "$(yellow 8x16+584+80)" = 0 ] && settled; }
page_turned() { crop now 600x320+32+80 text && ! same text page1text && [ "$(yellow 600x320+32+80)" -gt 100 ] && settled; }
menu_back() { [ "$(yellow 8x16+584+80)" -gt 10 ] && settled && crop now 256x288+32+112 titles && same titles menutitles; }
disk_pointer() { [ "$(dark 16x16+299+450)" -gt 150 ]; }
arrow_pointer() { [ "$(yellow 16x16+298+450)" -gt 30 ] && [ "$(dark 16x16+298+450)" -lt 60 ]; }
saved() { [ -f WZ42TEXT.003 ] && cmp -s WZ42TEXT.003 "$work/expected/item-003.txt"; }

xdotool windowfocus "$window" 2>/dev/null
until_true 20 true || fail "no picture"
xdotool key n
xdotool key a
# A click leaves the title picture for the menu.
click_until 600 20 30 menu_shown || fail "the menu did not show after a click on the title picture"
crop now 256x288+32+112 menutitles

click_until 100 150 15 article_shown || fail "the article did not show after a click on its title"
crop now 600x320+32+80 page1text
click_until 100 450 15 page_turned || fail "the right arrow did not turn the article's page"
click_until 160 450 15 menu_back || fail "the up arrow did not bring back the same menu page"

click_until 300 450 10 disk_pointer || fail "the floppy disk did not turn the pointer into a disk"
click_until 100 170 5 saved || fail "a title clicked in the save mode did not leave its file, byte for byte the item"
click_until 300 450 10 arrow_pointer || fail "the floppy disk did not bring the arrow pointer back"
saved || fail "the saved file changed after the save mode ended"
[ "$(ls WZ42* | tr '\n' ' ')" = "WZ42TEXT.003 " ] || fail "files other than WZ42TEXT.003: $(ls WZ42*)"

xdotool mousemove --window "$window" 370 450
xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
for _ in $(seq 300); do kill -0 "$reader_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$reader_pid" 2>/dev/null && fail "the reader did not end after the DOS button"
wait "$reader_pid"
code=$?
reader_pid=""
[ "$code" = 0 ] || fail "exit code $code"
echo "article shown, page turned, same menu page back, WZ42TEXT.003 saved as the item, exit code 0"
