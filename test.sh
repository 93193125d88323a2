#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
# The closing line names every test that was skipped.
set -u
source "$(dirname "$0")/scripts/common.sh"
source "$WZ_ROOT/scripts/private_x.sh"

wz_install_packages "${WZ_RUN_PACKAGES[@]}" "${WZ_TEST_PACKAGES[@]}"

# Tests never need sound hardware; the real-window tests get a private X
# server when there is no display.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
log=$(mktemp)
trap 'wz_x_stop; rm -f "$log"' EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  wz_x_start 1920x1080x24
fi

# run_tests DIR: ctest in DIR; its output also goes to the log, where the
# skipped tests are looked up afterwards.
status=0
run_tests() {
  (cd "$1" && ctest --output-on-failure -j "$WZ_JOBS") 2>&1 | tee -a "$log"
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
}

wz_build "$WZ_BUILD" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWZ_BUILD_TESTS=ON -DWZ_BUILD_BENCH=ON
run_tests "$WZ_BUILD"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
wz_build "$WZ_ROOT/build-asan" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWZ_SANITIZE=ON -DWZ_BUILD_TESTS=ON \
  -DWZ_BUILD_BENCH=OFF
run_tests "$WZ_ROOT/build-asan"

# The web folder in Debian's chromium (builds it first; WZ_SKIP_WEB=1 skips it).
if [ "${WZ_SKIP_WEB:-0}" != 1 ]; then
  "$WZ_ROOT/web/test/run.sh" || status=1
fi

# The Debian package, built and checked (WZ_SKIP_DEB=1 skips it).
if [ "${WZ_SKIP_DEB:-0}" != 1 ]; then
  "$WZ_ROOT/scripts/build-deb.sh" || status=1
fi

# ctest lists a skipped test as "  12 - name (Skipped)".
skipped=$(sed -n 's/^[[:space:]]*[0-9]\+ - \(.*\) (Skipped)$/\1/p' "$log" | sort -u | tr '\n' ' ')
[ "${WZ_SKIP_WEB:-0}" = 1 ] && skipped="${skipped}web_browser "
[ "${WZ_SKIP_DEB:-0}" = 1 ] && skipped="${skipped}debian_package "
if [ "$status" != 0 ]; then
  echo "Some tests failed." >&2
elif [ -n "$skipped" ]; then
  echo "All tests that ran passed, but these were skipped (see their output above): $skipped"
else
  echo "All tests passed."
fi
exit "$status"
