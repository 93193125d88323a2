#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -u
source "$(dirname "$0")/scripts/common.sh"

wz_install_packages "${WZ_RUN_PACKAGES[@]}" "${WZ_TEST_PACKAGES[@]}"

# Tests never need sound hardware; the real-window tests get a private X
# server when there is no display.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
xvfb_pid=
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  for n in $(seq 90 130); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null' EXIT

status=0
wz_build "$WZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$WZ_BUILD" && ctest --output-on-failure -j "$WZ_JOBS") || status=1

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
wz_build "$WZ_ROOT/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWZ_SANITIZE=ON -DWZ_BUILD_BENCH=OFF
(cd "$WZ_ROOT/build-asan" && ctest --output-on-failure -j "$WZ_JOBS") || status=1

# The web folder in Debian's chromium (builds it first; WZ_SKIP_WEB=1 skips it).
if [ "${WZ_SKIP_WEB:-0}" != 1 ]; then
  "$WZ_ROOT/web/test/run.sh" || status=1
fi

if [ "$status" = 0 ]; then echo "All tests passed."; else echo "Some tests failed." >&2; fi
exit "$status"
