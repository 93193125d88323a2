#!/usr/bin/env bash
# Installs what is missing, builds the issue and starts the reader in a window.
set -u
source "$(dirname "$0")/scripts/common.sh"

wz_install_packages "${WZ_RUN_PACKAGES[@]}"
# Only the reader, its issue file and what `cmake --install` takes besides
# (the launcher, the issue tool, the icons) are built, without the tests and
# benchmarks when their packages are missing.
wz_build "$WZ_BUILD" wz_installable -DCMAKE_BUILD_TYPE=RelWithDebInfo $(wz_test_options)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "There is no display to open the reader's window on." >&2
  echo "On a machine without one, start it under a virtual X server:  xvfb-run ./run.sh" >&2
  exit 1
fi

# The reader opens its issue file and writes its tunes and saved items in the
# current directory: the folder that holds RU#42.EXE.
cd "$WZ_BUILD/issue" || exit 1
exec "./RU#42.EXE"
