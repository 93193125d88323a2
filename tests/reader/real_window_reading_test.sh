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
# Fails at once when Xvfb, xdotool or ImageMagick is missing.
set -u
reader=$1
tool=$2
. "$(dirname "$0")/../../scripts/private_x.sh"
wz_require Xvfb xdotool import compare convert cmp
wz_require_executables "$reader" "$tool"
wz_begin
work=$wz_work

wz_x_start || wz_fail "the X server did not start"

mkdir "$work/run" "$work/expected"
cp "$reader" "$work/run/"
"$tool" extract "$work/run/$(basename "$reader")" 0 3 -o "$work/expected" >/dev/null || wz_fail "the issue tool could not extract page 0, entry 3"
wz_start_reader "$work/out.txt" "$work/run" "./$(basename "$reader")" || wz_fail "no reader window"
cd "$work/run" || exit 1

menu_shown() { [ "$(wz_yellow 8x16+584+80)" -gt 10 ] && wz_settled; }
article_shown() { [ "$(wz_yellow 8x16+32+80)" -gt 10 ] && [ "$(wz_yellow 8x16+584+80)" = 0 ] && wz_settled; }
page_turned() { wz_crop now 600x320+32+80 text && ! wz_same text page1text && [ "$(wz_yellow 600x320+32+80)" -gt 100 ] && wz_settled; }
menu_back() { [ "$(wz_yellow 8x16+584+80)" -gt 10 ] && wz_settled && wz_crop now 256x288+32+112 titles && wz_same titles menutitles; }
disk_pointer() { [ "$(wz_dark 16x16+299+450)" -gt 150 ]; }
arrow_pointer() { [ "$(wz_yellow 16x16+298+450)" -gt 30 ] && [ "$(wz_dark 16x16+298+450)" -lt 60 ]; }
saved() { [ -f WZ42TEXT.003 ] && cmp -s WZ42TEXT.003 "$work/expected/item-003.txt"; }

wz_key_until_mode n 0012 || wz_fail "no card dialogue after the music answer"
wz_key_until_mode a 0101 || wz_fail "no title picture after the card key"
# A click leaves the title picture for the menu.
wz_click_at_until 600 20 30 menu_shown || wz_fail "the menu did not show after a click on the title picture"
wz_crop now 256x288+32+112 menutitles

wz_click_at_until 100 150 15 article_shown || wz_fail "the article did not show after a click on its title"
wz_crop now 600x320+32+80 page1text
wz_click_at_until 100 450 15 page_turned || wz_fail "the right arrow did not turn the article's page"
wz_click_at_until 160 450 15 menu_back || wz_fail "the up arrow did not bring back the same menu page"

wz_click_at_until 300 450 10 disk_pointer || wz_fail "the floppy disk did not turn the pointer into a disk"
wz_click_at_until 100 170 5 saved || wz_fail "a title clicked in the save mode did not leave its file, byte for byte the item"
wz_click_at_until 300 450 10 arrow_pointer || wz_fail "the floppy disk did not bring the arrow pointer back"
saved || wz_fail "the saved file changed after the save mode ended"
[ "$(ls WZ42* | tr '\n' ' ')" = "WZ42TEXT.003 " ] || wz_fail "files other than WZ42TEXT.003: $(ls WZ42*)"

xdotool mousemove --window "$wz_window" 370 450
wz_click
wz_wait_exit 30 || wz_fail "the reader did not end after the DOS button"
code=$wz_exit_code
[ "$code" = 0 ] || wz_fail "exit code $code"
echo "article shown, page turned, same menu page back, WZ42TEXT.003 saved as the item, exit code 0"
