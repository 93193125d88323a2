# The real-window harness of the shell tests and ./test.sh: a private X
# server, the reader started in a folder with its frames traced, its window,
# keys and clicks as a hand makes them, waits for a condition with a deadline,
# the CPU time of a process. Sourced by sh (dash) or bash, not run.
#
# A test calls wz_begin (its work folder $wz_work, cleaned up on exit),
# wz_require for the tools it needs, wz_x_start, then wz_start_reader.

# wz_begin: a fresh work folder in $wz_work; on exit the reader and the X
# server are ended and the folder removed.
wz_begin() {
  wz_work=$(mktemp -d)
  wz_reader_pid=
  wz_xvfb_pid=
  trap wz_cleanup EXIT
}
wz_cleanup() {
  [ -n "${wz_reader_pid:-}" ] && kill -KILL "$wz_reader_pid" 2>/dev/null
  wz_x_stop
  [ -n "${wz_work:-}" ] && rm -rf "$wz_work"
}

# wz_require TOOL...: the test fails at once, naming the tool, when one is
# missing (./test.sh installs them all).
wz_require() {
  for _wz_tool in "$@"; do
    command -v "$_wz_tool" >/dev/null 2>&1 || { echo "cannot run: $_wz_tool not installed" >&2; exit 1; }
  done
}

# wz_require_executables FILE...: the test fails at once, naming the file,
# when one is not an executable (the build makes them all).
wz_require_executables() {
  for _wz_file in "$@"; do
    [ -x "$_wz_file" ] || { echo "cannot run: no executable at $_wz_file" >&2; exit 1; }
  done
}

wz_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wz_wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds (tried
# every 50 ms), false when SECONDS have passed first.
wz_wait_for() {
  local end
  end=$(($(wz_now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(wz_now_ms)" -ge "$end" ] && return 1
    sleep 0.05
  done
}

# wz_x_start [SCREEN]: a private X server (1024x768x24 unless given). It takes
# a free display number itself and writes it, with a newline, once it accepts
# connections; DISPLAY names it then. False when it did not start in 30 s.
wz_x_start() {
  wz_x_display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$wz_x_display_file" >/dev/null 2>&1 &
  wz_xvfb_pid=$!
  if ! wz_wait_for 30 _wz_x_named || [ "$(wc -l <"$wz_x_display_file")" -lt 1 ]; then
    rm -f "$wz_x_display_file"
    wz_x_stop
    return 1
  fi
  DISPLAY=":$(head -n 1 "$wz_x_display_file")"
  export DISPLAY
  rm -f "$wz_x_display_file"
}
_wz_x_named() { [ "$(wc -l <"$wz_x_display_file")" -ge 1 ] || ! kill -0 "$wz_xvfb_pid" 2>/dev/null; }
wz_x_stop() {
  if [ -n "${wz_xvfb_pid:-}" ]; then
    kill "$wz_xvfb_pid" 2>/dev/null
    wait "$wz_xvfb_pid" 2>/dev/null
  fi
  wz_xvfb_pid=
}

# wz_start_reader LOG DIR PROGRAM [ARG...]: PROGRAM (a path) started in DIR
# with its arguments, silent sound and every presented frame traced ("frame N
# mode M at T ms"), its stdout and stderr into LOG; then its window is looked
# for (wz_window, false after 30 s). The pid is $wz_reader_pid.
wz_start_reader() {
  wz_log=$1
  local dir="$2" program="$3"
  shift 3
  (cd "$dir" && exec env SDL_AUDIODRIVER=dummy RU42_TRACE_FRAMES=1 "$program" "$@" >"$wz_log" 2>&1) &
  wz_reader_pid=$!
  wz_window=
  wz_wait_for 30 _wz_find_window && [ -n "$wz_window" ]
}
_wz_find_window() {
  wz_window=$(xdotool search --onlyvisible --name '^RU#42$' 2>/dev/null | head -n 1)
  [ -n "$wz_window" ] || ! wz_running
}

wz_running() { [ -n "${wz_reader_pid:-}" ] && kill -0 "$wz_reader_pid" 2>/dev/null; }

# wz_frames [MODE]: how many frames the reader has presented (in MODE, e.g.
# 0101, when given).
wz_frames() {
  if [ -n "${1:-}" ]; then grep -c "^frame .* mode $1 " "$wz_log"; else grep -c "^frame " "$wz_log"; fi
}
wz_has_frame() { [ "$(wz_frames "${1:-}")" -gt 0 ]; }
_wz_more_frames() { [ "$(wz_frames)" -gt "$1" ] || ! wz_running; }

# wz_wait_still: true once no frame has come for half a second (a fade or a
# redraw is over), at most 30 s; false too when the reader has ended.
wz_wait_still() {
  local frames since now end
  end=$(($(wz_now_ms) + 30000))
  frames=-1
  since=0
  while wz_running; do
    now=$(wz_now_ms)
    if [ "$(wz_frames)" != "$frames" ]; then
      frames=$(wz_frames)
      since=$now
    elif [ $((now - since)) -ge 500 ]; then
      return 0
    fi
    [ "$now" -ge "$end" ] && return 1
    sleep 0.05
  done
  return 1
}

# wz_key_until_mode KEY MODE: KEY, pressed again every 5 s (for at most 40 s)
# until the reader has presented a frame in MODE. False when the reader ended.
wz_key_until_mode() {
  local end
  end=$(($(wz_now_ms) + 40000))
  while wz_running; do
    xdotool windowfocus --sync "$wz_window" key "$1" 2>/dev/null
    wz_wait_for 5 _wz_mode_or_end "$2" && { wz_running; return; }
    [ "$(wz_now_ms)" -ge "$end" ] && return 1
  done
  return 1
}
_wz_mode_or_end() { wz_has_frame "$1" || ! wz_running; }

# wz_move X Y: the pointer to (X, Y) of the window; returns once the reader
# has drawn it there (no frame for half a second).
wz_move() {
  xdotool mousemove --sync --window "$wz_window" "$1" "$2" 2>/dev/null
  wz_wait_still
}

# wz_click: a press of the left button as a hand makes it, held for 0.15 s
# (a press that comes and goes between two looks of the reader is not seen).
wz_click() { xdotool mousedown 1 sleep 0.15 mouseup 1 2>/dev/null; }

# wz_click_until_frame: a click where the pointer is, made again every 5 s
# (for at most 40 s) until the reader presents a new frame. False when the
# reader ended.
wz_click_until_frame() {
  local frames end
  end=$(($(wz_now_ms) + 40000))
  while wz_running; do
    frames=$(wz_frames)
    wz_click
    wz_wait_for 5 _wz_more_frames "$frames" && { wz_running; return; }
    [ "$(wz_now_ms)" -ge "$end" ] && return 1
  done
  return 1
}

# wz_click_until SECONDS COMMAND...: a click where the pointer is, made
# again while COMMAND has not come true within SECONDS of it (for at most
# 40 s): a press while the reader is busy (a fade) is not seen, as on a PC.
# False too when the reader ended.
wz_click_until() {
  local seconds="$1" end
  shift
  end=$(($(wz_now_ms) + 40000))
  while wz_running; do
    wz_click
    wz_wait_for "$seconds" _wz_true_or_end "$@" && { wz_running; return; }
    [ "$(wz_now_ms)" -ge "$end" ] && return 1
  done
  return 1
}
_wz_true_or_end() { "$@" || ! wz_running; }

# wz_fail MESSAGE: the test fails, saying why and what the reader logged
# (its traced frames left out).
wz_fail() {
  echo "$*"
  [ -f "${wz_log:-}" ] && grep -v '^frame ' "$wz_log"
  exit 1
}

# Shots of the reader's window, in $wz_work: wz_shot NAME takes NAME.png;
# wz_crop FROM GEOMETRY TO cuts a part of one into another; wz_same A B: the
# two are the same pixels.
wz_shot() { import -window "$wz_window" "$wz_work/$1.png" 2>/dev/null; }
wz_crop() { convert "$wz_work/$1.png" -crop "$2" +repage "$wz_work/$3.png"; }
wz_same() { [ "$(compare -metric AE "$wz_work/$1.png" "$wz_work/$2.png" null: 2>&1 | cut -d' ' -f1)" = "0" ]; }
# wz_yellow GEOMETRY, wz_dark GEOMETRY: how many pixels of that part of the
# last shot "now" are yellow (the text colour) or dark.
wz_yellow() { convert "$wz_work/now.png" -crop "$1" +repage -fx "(r>0.8&&g>0.8&&b<0.3)?1:0" -format "%[fx:round(mean*w*h)]" info:; }
wz_dark() { convert "$wz_work/now.png" -crop "$1" +repage -fx "(r<0.2&&g<0.2&&b<0.3)?1:0" -format "%[fx:round(mean*w*h)]" info:; }
# wz_settled: the screen holds still: no frame for half a second, and a shot
# "now" then is the same as the one before.
wz_settled() {
  cp "$wz_work/now.png" "$wz_work/before.png"
  wz_wait_still && wz_shot now && wz_same before now
}
# wz_shot_shows COMMAND...: the condition (over the shot "now") on a fresh shot.
wz_shot_shows() { wz_shot now && "$@"; }
# wz_click_at_until X Y SECONDS CONDITION...: a click at (X, Y) of the window,
# made again while the condition has not come true within SECONDS of it.
wz_click_at_until() {
  local x="$1" y="$2" seconds="$3"
  shift 3
  xdotool mousemove --window "$wz_window" "$x" "$y"
  wz_click_until "$seconds" wz_shot_shows "$@"
}

# wz_wait_exit SECONDS: waits for the reader to end; its exit code is
# $wz_exit_code. When SECONDS pass first it is killed and the result false.
wz_wait_exit() {
  if ! wz_wait_for "$1" _wz_ended; then
    kill -KILL "$wz_reader_pid" 2>/dev/null
    wait "$wz_reader_pid" 2>/dev/null
    wz_reader_pid=
    wz_exit_code=-1
    return 1
  fi
  wait "$wz_reader_pid"
  wz_exit_code=$?
  wz_reader_pid=
}
_wz_ended() { ! wz_running; }

# wz_cpu_ticks PID: user plus system CPU time of PID, in clock ticks
# (getconf CLK_TCK a second).
wz_cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
