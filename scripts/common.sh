# Shared set-up of ./run.sh and ./test.sh: Debian packages, configure, build.
# Sourced, not run.

WZ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WZ_BUILD="${WZ_BUILD:-$WZ_ROOT/build}"
WZ_JOBS="${WZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Packages the reader needs to build and run, and the virtual X server that
# ./run.sh names on a machine without a display (xvfb-run needs xauth).
WZ_RUN_PACKAGES=(cmake ninja-build g++ pkg-config libsdl2-dev libxmp-dev xvfb xauth)
# Packages the tests and benchmarks need besides: GoogleTest, Google
# Benchmark, the two peer implode codecs, xdotool and ImageMagick (import,
# compare, convert) for the real-window tests, desktop-file-utils and xclip
# for the desktop tests, and clang with its libFuzzer for the fuzz targets'
# short run.
WZ_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libstorm-dev libdynamite-dev xdotool imagemagick
                  desktop-file-utils xclip clang libclang-rt-dev)

wz_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# The CMake options of a build folder on a machine without the test packages:
# the tests and benchmarks need them, so they are left out (./test.sh installs
# the packages and turns both on again). Nothing when the packages are there.
wz_test_options() {
  [ -z "$(wz_missing_packages "${WZ_TEST_PACKAGES[@]}")" ] || echo "-DWZ_BUILD_TESTS=OFF -DWZ_BUILD_BENCH=OFF"
}

# Installs what is missing: apt-get as root, sudo when it is there, else the
# exact command is printed and the script stops.
wz_install_packages() {
  local missing
  missing=$(wz_missing_packages "$@" | tr '\n' ' ')
  [ -z "${missing// /}" ] && return 0
  echo "Installing missing packages: $missing"
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  elif command -v sudo >/dev/null 2>&1; then
    sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  else
    echo "These Debian packages are missing. Install them, then run this again:" >&2
    echo "  apt-get install -y $missing" >&2
    exit 1
  fi || { echo "Installing the packages failed." >&2; exit 1; }
}

# wz_build DIR TARGET [cmake options...]: configures DIR with the options and
# builds TARGET (everything when TARGET is empty). It configures every time,
# so that a changed -D option takes effect; CMake keeps the options not given.
wz_build() {
  local dir="$1" target="$2"; shift 2
  cmake -S "$WZ_ROOT" -B "$dir" -G Ninja "$@" >/dev/null || exit 1
  if [ -n "$target" ]; then
    cmake --build "$dir" -j "$WZ_JOBS" --target "$target" || exit 1
  else
    cmake --build "$dir" -j "$WZ_JOBS" || exit 1
  fi
}
