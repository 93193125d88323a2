#!/bin/sh
# Sessions recorded in the real SDL2 window on a private X server, replayed:
# 1. Recorded with --record: music on (a Sound Blaster Pro at 220h, IRQ 5,
#    44,100 Hz), card "a", the title picture, menu pages 1 and 2, an article
#    paged, a picture, the save mode, the music menu with tune 2, DOS. The
#    headless host replays it with every recorded frame matching and leaves
#    the same files; --replay in the window ends on the recorded last frame,
#    and Esc stops watching it.
# 2. Replayed with another issue file: refused at once, in both hosts.
# 3. A session on an issue file cut short replays to the same failure and
#    status.
# 4. A session closed on an article's third page with tune 2 playing goes on
#    with --resume on that page (the same window pixels, the recorded frame)
#    with tune 2 playing; a session that ended by DOS resumes afresh.
# Every step waits for what it should bring about, with a deadline.
# Usage: real_window_record_test.sh READER_EXECUTABLE HEADLESS_HOST
# Fails at once when Xvfb, xdotool or ImageMagick is missing.
set -u
reader=$1
headless=$2
. "$(dirname "$0")/../../scripts/private_x.sh"
wz_require Xvfb xdotool import compare convert cmp
wz_require_executables "$reader" "$headless"
wz_begin
work=$wz_work
wz_x_start || wz_fail "the X server did not start"

# A folder of its own with the issue file.
folder() { mkdir "$work/$1" && cp "$reader" "$work/$1/RU#42.EXE"; }
# The last line of the log that holds the text.
said() { grep -F "$2" "$1" | tail -n 1; }

header() { wz_crop now 8x16+584+80 "$1"; }
menu_shown() { [ "$(wz_yellow 8x16+584+80)" -gt 10 ] && wz_settled; }
menu_page() { menu_shown && header header && wz_same header "$1"; }
other_menu_page() { menu_shown && header header && ! wz_same header "$1"; }
not_menu() { [ "$(wz_yellow 8x16+584+80)" = 0 ] && wz_settled; }
article_shown() { [ "$(wz_yellow 8x16+32+80)" -gt 10 ] && not_menu; }
page_turned() {
  wz_crop now 600x320+32+80 text && ! wz_same text "$1" && [ "$(wz_yellow 600x320+32+80)" -gt 100 ] && wz_settled
}
disk_pointer() { [ "$(wz_dark 16x16+299+450)" -gt 150 ]; }
arrow_pointer() { [ "$(wz_yellow 16x16+298+450)" -gt 30 ] && [ "$(wz_dark 16x16+298+450)" -lt 60 ]; }
saved() { [ -f WZ42TEXT.003 ]; }
screen_changed() { ! wz_same "$1" now && wz_settled; }

# Music on, card "a"; the intro plays and a click on the title picture brings
# the menu (page 1; its header cell is kept as page1).
start_with_music() {
  xdotool windowfocus --sync "$wz_window" type --delay 150 "i621ca" 2>/dev/null
  wz_wait_for 60 wz_has_frame 0101 || wz_fail "no picture after the sound set-up and the card key"
  wz_click_at_until 600 20 30 menu_shown || wz_fail "the menu did not show after a click on the title picture"
  header page1
}
# The music menu from the menu, tune 2 (tune 1 fades out), back to the menu.
tune_2() {
  wz_crop now 640x480+0+0 menu
  wz_click_at_until 246 450 10 screen_changed menu || wz_fail "no music menu after the speaker"
  wz_crop now 640x480+0+0 music
  xdotool mousemove --window "$wz_window" 100 216
  wz_click
  wz_wait_still || wz_fail "the reader ended after tune 2"
  wz_click_at_until 246 450 10 menu_shown || wz_fail "no menu after the speaker in the music menu"
}

# ---- 1. A whole session recorded, replayed in both hosts ----
folder run
wz_start_reader "$work/out.txt" "$work/run" ./RU#42.EXE --record "$work/session.txt" || wz_fail "no reader window"
cd "$work/run" || exit 1
start_with_music
wz_click_at_until 100 450 15 other_menu_page page1 || wz_fail "the right arrow did not turn to menu page 2"
wz_click_at_until 40 450 15 menu_page page1 || wz_fail "the left arrow did not bring back menu page 1"
wz_click_at_until 100 150 15 article_shown || wz_fail "the article did not show after a click on its title"
wz_crop now 600x320+32+80 page1text
wz_click_at_until 100 450 15 page_turned page1text || wz_fail "the right arrow did not turn the article's page"
wz_click_at_until 160 450 15 menu_page page1 || wz_fail "the up arrow did not bring back menu page 1"
wz_click_at_until 100 450 15 other_menu_page page1 || wz_fail "no menu page 2"
header page2
wz_click_at_until 100 450 15 other_menu_page page2 || wz_fail "no menu page 3"
header page3
wz_click_at_until 40 152 15 not_menu || wz_fail "the picture did not show after a click on its title"
wz_click_at_until 600 60 15 menu_page page3 || wz_fail "the menu page did not come back after the picture"
wz_click_at_until 40 450 15 menu_page page2 || wz_fail "no menu page 2 from page 3"
wz_click_at_until 40 450 15 menu_page page1 || wz_fail "no menu page 1 from page 2"
wz_click_at_until 300 450 10 disk_pointer || wz_fail "the floppy disk did not turn the pointer into a disk"
wz_click_at_until 100 170 5 saved || wz_fail "a title clicked in the save mode left no file"
wz_click_at_until 300 450 10 arrow_pointer || wz_fail "the floppy disk did not bring the arrow pointer back"
tune_2
xdotool mousemove --window "$wz_window" 370 450
wz_click
wz_wait_exit 30 || wz_fail "the reader did not end after the DOS button"
[ "$wz_exit_code" = 0 ] || wz_fail "exit code $wz_exit_code"
cd "$work" || exit 1
grep -q '^issue 0x' session.txt || wz_fail "the recording names no issue file"
grep -q '^hearing 44100 ' session.txt || wz_fail "the recording gives no hearing delay at 44,100 Hz"
grep -q ' last [0-9a-f]\{16\}$' session.txt || wz_fail "the recording ends without its last frame"

folder replay
"$headless" --script session.txt --dir replay >replay.txt 2>&1
status=$?
[ "$status" = 0 ] || { cat replay.txt; wz_fail "the headless replay ended with status $status"; }
frames=$(grep -c ' expect \| last ' session.txt)
grep -q "^replay matched: $frames recorded frames$" replay.txt || { cat replay.txt; wz_fail "not all $frames frames matched"; }
[ "$(ls run)" = "$(ls replay)" ] || wz_fail "the replay left other files: $(ls replay) against $(ls run)"
for f in run/*; do
  cmp -s "$f" "replay/${f#run/}" || wz_fail "the replay's ${f#run/} differs from the session's"
done

folder watch
wz_start_reader "$work/watch.txt" "$work/watch" ./RU#42.EXE --replay "$work/session.txt" || wz_fail "no replay window"
wz_wait_exit 300 || wz_fail "the replay in the window did not end"
[ "$wz_exit_code" = 0 ] || wz_fail "the replay in the window ended with status $wz_exit_code"
grep -q '^ru42: replay matched$' watch.txt || wz_fail "the replay in the window did not end on the recorded frames"
cmp -s run/WZ42TEXT.003 watch/WZ42TEXT.003 || wz_fail "the replay in the window saved another WZ42TEXT.003"

# Esc stops watching long before the session's end; keys reach no PC.
folder esc
wz_start_reader "$work/esc.txt" "$work/esc" ./RU#42.EXE --replay "$work/session.txt" || wz_fail "no replay window"
wz_wait_for 30 wz_has_frame || wz_fail "the replay showed nothing"
xdotool windowfocus --sync "$wz_window" key n Escape 2>/dev/null
wz_wait_exit 20 || wz_fail "Esc did not stop watching"
[ "$wz_exit_code" = 0 ] || wz_fail "stopping the replay ended with status $wz_exit_code"
grep -q '^ru42: stopped watching$' esc.txt || wz_fail "stopping the replay was not said"

# ---- 2. Another issue file (the reader's, cut short) ----
mkdir other cut
head -c $(($(wc -c <"$reader") - 100000)) "$reader" >"other/RU#42.EXE"
chmod +x "other/RU#42.EXE"
cp "other/RU#42.EXE" "cut/RU#42.EXE"
"$headless" --script session.txt --dir other >other.txt 2>&1
status=$?
[ "$status" = 12 ] || wz_fail "the headless replay on another issue file ended with status $status"
[ "$(cat other.txt)" = 'ru42-headless: recorded with another RU#42.EXE' ] || wz_fail "other issue: $(cat other.txt)"
(cd other && exec env SDL_AUDIODRIVER=dummy ./RU#42.EXE --replay ../session.txt >../other-window.txt 2>&1) &
pid=$!
wz_wait_for 10 eval '! kill -0 $pid 2>/dev/null' || { kill -KILL $pid; wz_fail "the window replay on another issue file went on"; }
wait $pid
status=$?
[ "$status" = 12 ] || wz_fail "the window replay on another issue file ended with status $status"
grep -q 'recorded with another RU#42.EXE' other-window.txt || wz_fail "other issue: $(cat other-window.txt)"

# ---- 3. A fault: the issue file cut short ----
wz_start_reader "$work/cut.txt" "$work/cut" ./RU#42.EXE --record "$work/cut-session.txt" || wz_fail "no reader window"
# No music, card "a": the tunes are unpacked then, and the file ends too soon.
xdotool windowfocus --sync "$wz_window" type --delay 150 "na" 2>/dev/null
wz_wait_exit 30 || wz_fail "the reader on a cut issue file did not end"
window_status=$wz_exit_code
failure=$(said cut.txt 'ru42: ' | sed 's/^ru42: //')
[ "$window_status" = 5 ] && [ -n "$failure" ] || wz_fail "the cut issue file ended with status $window_status: $failure"
"$headless" --script cut-session.txt --dir cut >cut-replay.txt 2>&1
status=$?
[ "$status" = "$window_status" ] || wz_fail "the replay of the fault ended with status $status, the session with $window_status"
grep -qxF "failure \"$failure\" status $window_status" cut-replay.txt || { cat cut-replay.txt; wz_fail "the replay did not end on: $failure"; }
grep -q '^replay matched: 1 recorded frames$' cut-replay.txt || wz_fail "the fault's last frame differs in the replay"

# ---- 4. Resume where the window was closed ----
folder resume
wz_start_reader "$work/closed.txt" "$work/resume" ./RU#42.EXE --record "$work/closed-session.txt" || wz_fail "no reader window"
start_with_music
tune_2
wz_click_at_until 100 150 15 article_shown || wz_fail "the article did not show after a click on its title"
wz_crop now 600x320+32+80 text1
wz_click_at_until 100 450 15 page_turned text1 || wz_fail "no second page of the article"
wz_crop now 600x320+32+80 text2
wz_click_at_until 100 450 15 page_turned text2 || wz_fail "no third page of the article"
wz_crop now 640x480+0+0 closed-on
kill -TERM "$wz_reader_pid"
wz_wait_exit 30 || wz_fail "the reader did not end at the window close"
[ "$wz_exit_code" = 0 ] || wz_fail "the window close ended with status $wz_exit_code"
closed_frame=$(grep ' expect ' closed-session.txt | tail -n 1 | sed 's/.* expect //')
tail -n 2 closed-session.txt | head -n 1 | grep -q ' close$' || wz_fail "the recording does not end with the close"

# The hand off the window: the pointer stays where the session left it.
xdotool mousemove 1023 767
wz_start_reader "$work/resumed.txt" "$work/resume" ./RU#42.EXE --resume "$work/closed-session.txt" \
  --record "$work/resumed-session.txt" || wz_fail "no window for the resumed session"
resumed() { grep -q '^ru42: resumed at ' resumed.txt; }
wz_wait_for 30 resumed || wz_fail "the session did not resume"
line=$(said resumed.txt 'ru42: resumed at ')
case "$line" in
  *", frame $closed_frame, RU#42_2.MOD playing") ;;
  *) wz_fail "resumed, but not on the recorded frame $closed_frame with tune 2: $line" ;;
esac
wz_wait_still || wz_fail "the resumed reader ended"
wz_shot now
wz_crop now 640x480+0+0 resumed-on
wz_same closed-on resumed-on || wz_fail "the window does not show the page it was closed on"
# The resumed session ends by DOS (back to the menu first): the next resume starts afresh.
wz_click_at_until 160 450 15 menu_shown || wz_fail "the up arrow did not bring back the menu"
xdotool mousemove --window "$wz_window" 370 450
wz_click
wz_wait_exit 30 || wz_fail "the resumed reader did not end after the DOS button"
[ "$wz_exit_code" = 0 ] || wz_fail "exit code $wz_exit_code"
grep -q ' close$' resumed-session.txt && wz_fail "a DOS quit was recorded as a close"
wz_start_reader "$work/afresh.txt" "$work/resume" ./RU#42.EXE --resume "$work/resumed-session.txt" ||
  wz_fail "no window after a DOS quit"
wz_wait_for 30 wz_has_frame 0003 || wz_fail "no first screen after a DOS quit"
grep -q '^ru42: the last session ended by DOS; starting afresh$' afresh.txt || wz_fail "the fresh start was not said"
grep -q 'resumed at' afresh.txt && wz_fail "a session that ended by DOS was resumed"
kill -TERM "$wz_reader_pid"
wz_wait_exit 30
echo "recorded $frames frames, all matched in the headless host and the window; another issue file refused;" \
  "the fault replayed to status $window_status; resumed on frame $closed_frame with tune 2; afresh after DOS"
