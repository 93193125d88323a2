#!/bin/sh
# The first three faults of the fault table with the real program, started
# from the shell as a user starts it: no issue file in the folder (ru42 says
# so before any window opens), an issue file cut short and one with bytes
# appended (the reader runs in the window until it first needs an item, then
# ends through its Quit; the program names the failure and fails).
# Usage: shell_faults_test.sh RU42_HOST RU#42.EXE WZISSUE
# Exit code 77 (skipped) when Xvfb or xdotool is missing.
set -u
host=$1
issue=$2
wzissue=$3
[ -x "$host" ] || { echo "cannot run: no ru42 at $host" >&2; exit 1; }
[ -f "$issue" ] || { echo "cannot run: no issue file at $issue" >&2; exit 1; }
host=$(cd "$(dirname "$host")" && pwd)/$(basename "$host")

. "$(dirname "$0")/../../scripts/private_x.sh"
wz_begin
work=$wz_work
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# 1. No issue file: no display is needed, since nothing may be opened.
mkdir "$work/empty"
(cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$host" >"$work/out1" 2>"$work/err1")
code=$?
[ "$code" = 3 ] || fail "no issue file: exit status $code, not 3"
want="ru42: no issue file \"RU#42.EXE\" in \"$work/empty\"; start ru42 in the folder that holds it (build/issue)"
[ "$(cat "$work/err1")" = "$want" ] || fail "no issue file: stderr was '$(cat "$work/err1")'"
[ -z "$(ls -A "$work/empty")" ] || fail "no issue file: files were written: $(ls "$work/empty")"
[ ! -s "$work/out1" ] || fail "no issue file: stdout was not empty"
echo "no issue file: status $code, '$(cat "$work/err1")'"

# No display: one line, status 2.
mkdir "$work/nodisplay"
cp "$issue" "$work/nodisplay/RU#42.EXE"
(cd "$work/nodisplay" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$host" 2>"$work/err-nodisplay")
code=$?
[ "$code" = 2 ] || fail "no display: exit status $code, not 2"
[ "$(wc -l <"$work/err-nodisplay")" = 1 ] || fail "no display: stderr was '$(cat "$work/err-nodisplay")'"
grep -q '^ru42: no display available.*xvfb-run ./run.sh$' "$work/err-nodisplay" || fail "no display: '$(cat "$work/err-nodisplay")'"
echo "no display: status $code, '$(cat "$work/err-nodisplay")'"

wz_require Xvfb xdotool
wz_x_start || { echo "the X server did not start"; exit 1; }

# The lines the reader wrote to stderr itself, without the frame trace.
messages() { grep -v '^frame [0-9]* mode \|^input [a-z]* at \|^audio ' "$1"; }

# Music "n", card "a": the title picture stands (mode 0101, its fade over).
start_up() {
  wz_key_until_mode n 0012 && wz_key_until_mode a 0101 && wz_wait_still
}
# A click at (X, Y) of the window that the reader answers with a new picture,
# which is then waited for to stand.
click_at() { wz_move "$1" "$2" && wz_click_until_frame && wz_wait_still; }

# 2 and 3: the issue file (the program itself with its archive) changed at
# its end, cut short at every length down to nothing or with bytes appended;
# the reader is driven to an article (page 3, entry 5), and ends wherever it
# first needs a damaged item on the way, with one status and one message.
whole=$(stat -c %s "$issue")
archive=$("$wzissue" list "$issue" | sed -n 's/.*archive of \([0-9]*\) bytes.*/\1/p')
run_damaged() {
  name=$1
  want=$2
  dir="$work/$name"
  mkdir "$dir"
  cp "$issue" "$dir/RU#42.EXE"
  case "$name" in
    cut-*) truncate -s "${name#cut-}" "$dir/RU#42.EXE" ;;
    appended) printf 'appended' >>"$dir/RU#42.EXE" ;;
  esac
  # A file cut inside its executable no longer runs itself: ru42 is started
  # in its folder instead.
  reader=./RU#42.EXE
  case "$name" in cut-*) reader=$host ;; esac
  # A file cut short where the reader reads it first ends the reader at once:
  # its window may come and go before it is seen, and the status and the
  # message are what counts.
  if wz_start_reader "$work/err-$name" "$dir" "$reader"; then
    # The title picture, the menu, page 2, page 3, the article.
    start_up && click_at 600 20 && click_at 100 450 && click_at 100 450 && click_at 40 200
  elif wz_running; then
    fail "$name: no window"
    wz_wait_exit 1
    return
  fi
  wz_wait_exit 30 || fail "$name: the reader did not end"
  code=$wz_exit_code
  [ "$code" = 5 ] || fail "$name: exit status $code, not 5"
  messages "$work/err-$name" >"$work/msg-$name"
  lines=$(wc -l <"$work/msg-$name")
  grep -q "^ru42: the issue file \"RU#42.EXE\" in \"$dir\" $want" "$work/msg-$name" ||
    fail "$name: stderr was '$(cat "$work/msg-$name")'"
  [ "$lines" = 1 ] || fail "$name: $lines lines on stderr"
  [ "$(ls -A "$dir")" = "RU#42.EXE" ] || fail "$name: the folder holds $(ls -A "$dir" | tr '\n' ' ')"
  echo "$name: status $code, '$(cat "$work/msg-$name")'"
}
for length in 0 1; do
  run_damaged "cut-$length" "is cut short: at least $((archive + 64 - length)) bytes are missing (it has $length, fewer than its archive of $archive)\$"
done
for length in 100 10000 231000 231300 $((whole - 1000)); do
  run_damaged "cut-$length" "is cut short: $((whole - length)) bytes are missing (it has $length of $whole)\$"
done
run_damaged "cut-$((whole - 1))" "is cut short: 1 byte is missing (it has $((whole - 1)) of $whole)\$"
run_damaged appended 'is damaged: the item at offset [0-9]* .* does not decompress (explode result [0-9]'

# Hard links named like the three tunes and a saved file (page 3, entry 5,
# saved in save mode) to files outside the folder: the reader's files replace
# the links, whole, and the files outside keep what they held.
dir="$work/links"
mkdir "$dir" "$work/outside" "$work/expected"
cp "$issue" "$dir/RU#42.EXE"
"$wzissue" extract "$issue" --fixed 1 -o "$work/expected" >/dev/null &&
  "$wzissue" extract "$issue" --fixed 2 -o "$work/expected" >/dev/null &&
  "$wzissue" extract "$issue" --fixed 3 -o "$work/expected" >/dev/null &&
  "$wzissue" extract "$issue" 2 5 -o "$work/expected" >/dev/null || fail "links: wzissue extract failed"
for name in ZELKBRIG.MOD RU#42_1.MOD RU#42_2.MOD WZ42TEXT.077; do
  echo "kept outside" >"$work/outside/$name"
  ln "$work/outside/$name" "$dir/$name"
done
whole_and_own() { [ "$(stat -c %h "$1")" = 1 ] && cmp -s "$1" "$2"; }
nothing_pending() { ! ls -A "$dir" | grep -q '^\.'; }
saved() { whole_and_own "$dir/WZ42TEXT.077" "$work/expected/item-077.txt"; }
if wz_start_reader "$work/err-links" "$dir" ./RU#42.EXE; then
  # The menu, save mode, page 2, page 3, then the article's title.
  # A click held over a title saves it again; the reader is ended only once
  # it is still and writes nothing (a close in the middle of a save takes the
  # unfinished file away, by design).
  start_up && click_at 600 20 && click_at 300 450 && click_at 100 450 && click_at 100 450 &&
    wz_move 40 200 && wz_click_until 10 saved && wz_wait_still && wz_wait_for 10 nothing_pending && saved ||
    fail "links: the article was not saved"
  kill -TERM "$wz_reader_pid"
  wz_wait_exit 10 || fail "links: the reader did not end"
  [ "$wz_exit_code" = 0 ] || fail "links: exit status $wz_exit_code, not 0"
else
  fail "links: no window"
  wz_wait_exit 1
fi
set -- ZELKBRIG.MOD fixed-1-intro.mod RU#42_1.MOD fixed-2-tune1.mod RU#42_2.MOD fixed-3-tune2.mod WZ42TEXT.077 item-077.txt
while [ $# -gt 0 ]; do
  whole_and_own "$dir/$1" "$work/expected/$2" || fail "links: $1 is not the reader's own whole file"
  [ "$(cat "$work/outside/$1")" = "kept outside" ] || fail "links: written through the link to $1"
  shift 2
done
echo "hard links: replaced, the files outside kept"

# An intro tune that decompresses but is no module (5,000 bytes of 11h,
# imploded with binary literals and a 4 KB dictionary, in place of the
# tune's stream): the kit plays it as silence and the intro ends at once, as
# its Esc would; the title picture and the menu follow without an Esc, and
# the DOS button ends the reader.
dir="$work/nomodule"
mkdir "$dir"
cp "$issue" "$dir/RU#42.EXE"
start=$("$wzissue" list "$issue" | sed -n 's/.*archive of [0-9]* bytes from file offset \([0-9]*\).*/\1/p')
tune=$("$wzissue" list "$issue" | awk '/^fixed 1 / { print $(NF - 2) }')
printf '\000\006\042\002\374\007\002\374\007\002\374\007\002\374\007\002\374\007\002\374\007\002\374\007\002\374\007\002\374\007\002\222\006\002\376\001' |
  dd of="$dir/RU#42.EXE" bs=1 seek=$((start + 0x$tune)) conv=notrunc 2>/dev/null
if wz_start_reader "$work/err-nomodule" "$dir" ./RU#42.EXE; then
  # Music on, a Sound Blaster Pro at 220h, IRQ 5, 44,100 Hz, then card "a".
  for key in i 6 2 1; do xdotool windowfocus --sync "$wz_window" key "$key" 2>/dev/null; wz_wait_still; done
  { wz_key_until_mode c 0012 && wz_key_until_mode a 0101 && wz_wait_still; } || fail "no module: the intro did not end"
  click_at 600 20 && wz_move 376 450 && wz_click_until 5 false
  wz_wait_exit 20 || fail "no module: the reader did not end"
  [ "$wz_exit_code" = 0 ] || fail "no module: exit status $wz_exit_code, not 0"
  [ -z "$(messages "$work/err-nomodule")" ] || fail "no module: stderr was '$(messages "$work/err-nomodule")'"
  cmp -s "$dir/ZELKBRIG.MOD" "$work/expected/fixed-1-intro.mod" && fail "no module: the tune was not replaced"
  echo "an intro tune that is no module: status $wz_exit_code"
else
  fail "no module: no window"
  wz_wait_exit 1
fi

# SIGTERM ends the reader through its Quit as a window close does: status 0,
# nothing on stderr, only whole files left; on the card dialogue, in the menu
# and in an article.
sigterm() {
  name=$1
  dir="$work/term-$name"
  mkdir "$dir"
  cp "$issue" "$dir/RU#42.EXE"
  if ! wz_start_reader "$work/err-term-$name" "$dir" ./RU#42.EXE; then
    fail "SIGTERM $name: no window"
    wz_wait_exit 1
    return
  fi
  case "$name" in
    card-dialogue) wz_key_until_mode n 0012 && wz_wait_still ;;
    menu) start_up && click_at 600 20 ;;
    article) start_up && click_at 600 20 && click_at 40 184 ;;  # page 1, entry 4
  esac || fail "SIGTERM $name: the reader did not reach the $name"
  kill -TERM "$wz_reader_pid"
  wz_wait_exit 10 || fail "SIGTERM $name: the reader did not end"
  code=$wz_exit_code
  [ "$code" = 0 ] || fail "SIGTERM $name: exit status $code, not 0"
  messages "$work/err-term-$name" >"$work/msg-term-$name"
  [ ! -s "$work/msg-term-$name" ] || fail "SIGTERM $name: stderr was '$(cat "$work/msg-term-$name")'"
  for f in $(ls -A "$dir"); do
    case "$f" in RU#42.EXE|ZELKBRIG.MOD|RU#42_1.MOD|RU#42_2.MOD) ;; *) fail "SIGTERM $name: $f is left" ;; esac
  done
  echo "SIGTERM $name: status $code"
}
sigterm card-dialogue
sigterm menu
sigterm article
exit $failed
