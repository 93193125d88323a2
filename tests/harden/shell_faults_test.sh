#!/bin/sh
# The first three faults of the fault table with the real program, started
# from the shell as a user starts it: no issue file in the folder (ru42 says
# so before any window opens), an issue file cut short and one with bytes
# appended (the reader runs in the window until it first needs an item, then
# ends through its Quit; the program names the failure and fails).
# Usage: shell_faults_test.sh RU42_HOST RU#42.EXE
# Exit code 77 (skipped) when Xvfb or xdotool is missing.
set -u
host=$1
issue=$2
[ -x "$host" ] || { echo "skipped: no ru42 at $host"; exit 77; }
[ -f "$issue" ] || { echo "skipped: no issue file at $issue"; exit 77; }
host=$(cd "$(dirname "$host")" && pwd)/$(basename "$host")

work=$(mktemp -d)
cleanup() {
  [ -n "${reader_pid:-}" ] && kill "$reader_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# 1. No issue file: no display is needed, since nothing may be opened.
mkdir "$work/empty"
(cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$host" >"$work/out1" 2>"$work/err1")
code=$?
[ "$code" = 3 ] || fail "no issue file: exit status $code, not 3"
want="ru42: no issue file RU#42.EXE in $work/empty; start ru42 in the folder that holds it (build/issue)"
[ "$(cat "$work/err1")" = "$want" ] || fail "no issue file: stderr was '$(cat "$work/err1")'"
[ -z "$(ls -A "$work/empty")" ] || fail "no issue file: files were written: $(ls "$work/empty")"
[ ! -s "$work/out1" ] || fail "no issue file: stdout was not empty"
echo "no issue file: status $code, '$(cat "$work/err1")'"

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped the window cases: $tool not installed"; exit $failed; }
done
display=""
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

click() { xdotool mousemove --window "$1" "$2" "$3"; sleep 0.2; xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; }

# 2 and 3: the issue file (the program itself with its archive) changed at
# its end; the reader is driven to an article (page 3, entry 5).
run_damaged() {
  name=$1
  dir="$work/$name"
  mkdir "$dir"
  cp "$issue" "$dir/RU#42.EXE"
  case "$name" in
    truncated) size=$(stat -c %s "$dir/RU#42.EXE"); truncate -s $((size - 1000)) "$dir/RU#42.EXE" ;;
    appended) printf 'appended' >>"$dir/RU#42.EXE" ;;
  esac
  (cd "$dir" && SDL_AUDIODRIVER=dummy exec ./RU#42.EXE >"$work/out-$name" 2>"$work/err-$name") &
  reader_pid=$!
  window=$(xdotool search --sync --onlyvisible --name 'RU#42' 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then fail "$name: no window"; return; fi
  sleep 0.5
  xdotool windowfocus "$window" 2>/dev/null
  xdotool key n; sleep 0.3; xdotool key a; sleep 4
  for _ in 1 2 3 4 5 6 7 8; do
    kill -0 "$reader_pid" 2>/dev/null || break
    click "$window" 600 20; sleep 2          # the title picture, if any
    kill -0 "$reader_pid" 2>/dev/null || break
    click "$window" 100 450; sleep 2         # right arrow
    kill -0 "$reader_pid" 2>/dev/null || break
    click "$window" 100 450; sleep 2
    kill -0 "$reader_pid" 2>/dev/null || break
    click "$window" 40 200; sleep 3          # page 3 entry 5
  done
  for _ in $(seq 100); do kill -0 "$reader_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$reader_pid" 2>/dev/null; then fail "$name: the reader did not end"; kill "$reader_pid"; fi
  wait "$reader_pid"
  code=$?
  reader_pid=""
  [ "$code" = 5 ] || fail "$name: exit status $code, not 5"
  lines=$(wc -l <"$work/err-$name")
  grep -q "^ru42: the issue file RU#42.EXE in $dir is damaged: the item at offset [0-9]* .* does not decompress (explode result [0-9]" \
    "$work/err-$name" || fail "$name: stderr was '$(cat "$work/err-$name")'"
  [ "$lines" = 1 ] || fail "$name: $lines lines on stderr"
  [ "$(ls -A "$dir")" = "RU#42.EXE" ] || fail "$name: the folder holds $(ls -A "$dir" | tr '\n' ' ')"
  echo "$name: status $code, '$(cat "$work/err-$name")'"
}
run_damaged truncated
run_damaged appended

# SIGTERM ends the reader through its Quit as a window close does: status 0,
# nothing on stderr, only whole files left; on the card dialogue, in the menu
# and in an article.
sigterm() {
  name=$1
  dir="$work/term-$name"
  mkdir "$dir"
  cp "$issue" "$dir/RU#42.EXE"
  (cd "$dir" && SDL_AUDIODRIVER=dummy exec ./RU#42.EXE >"$work/out-term-$name" 2>"$work/err-term-$name") &
  reader_pid=$!
  window=$(xdotool search --sync --onlyvisible --name 'RU#42' 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then fail "SIGTERM $name: no window"; return; fi
  sleep 0.5
  xdotool windowfocus "$window" 2>/dev/null
  xdotool key n; sleep 0.5
  if [ "$name" != card-dialogue ]; then
    xdotool key a; sleep 4
    click "$window" 600 20; sleep 2
  fi
  if [ "$name" = article ]; then
    click "$window" 40 184; sleep 3   # page 1, entry 4 or whatever title is there
  fi
  kill -TERM "$reader_pid"
  for _ in $(seq 100); do kill -0 "$reader_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$reader_pid" 2>/dev/null; then fail "SIGTERM $name: the reader did not end"; kill -KILL "$reader_pid"; fi
  wait "$reader_pid"
  code=$?
  reader_pid=""
  [ "$code" = 0 ] || fail "SIGTERM $name: exit status $code, not 0"
  [ ! -s "$work/err-term-$name" ] || fail "SIGTERM $name: stderr was '$(cat "$work/err-term-$name")'"
  for f in $(ls -A "$dir"); do
    case "$f" in RU#42.EXE|ZELKBRIG.MOD|RU#42_1.MOD|RU#42_2.MOD) ;; *) fail "SIGTERM $name: $f is left" ;; esac
  done
  echo "SIGTERM $name: status $code"
}
sigterm card-dialogue
sigterm menu
sigterm article
exit $failed
