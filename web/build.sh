#!/usr/bin/env bash
# Builds the reader for the web into build-web/site: index.html, ru42.js,
# ru42.wasm and RU#42.EXE, a folder any static web server can serve:
#   web/build.sh && (cd build-web/site && python3 -m http.server)
# Installs what is missing (Debian's emscripten), builds the native tree for
# the issue tables and the archive, and, once, SDL2 and libxmp for
# WebAssembly from Debian's source packages of the installed versions.
set -u
source "$(dirname "$0")/../scripts/common.sh"
source "$WZ_ROOT/web/deps.sh"
WZ_WEB_BUILD="${WZ_WEB_BUILD:-$WZ_ROOT/build-web}"

wz_install_packages "${WZ_RUN_PACKAGES[@]}" emscripten dpkg-dev imagemagick
# Debian's emscripten finds its node modules (acorn) where Debian keeps them,
# also under a node of another origin.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

# The native tree: issue tables, archive, the issue builder and the icon.
if [ ! -f "$WZ_BUILD/build.ninja" ]; then
  cmake -S "$WZ_ROOT" -B "$WZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1
fi
cmake --build "$WZ_BUILD" -j "$WZ_JOBS" --target wz_issue_tables wz-build icon_assets || exit 1

wz_web_deps "$WZ_WEB_BUILD/deps/prefix"

if [ ! -f "$WZ_WEB_BUILD/reader/build.ninja" ]; then
  emcmake cmake -S "$WZ_ROOT/web" -B "$WZ_WEB_BUILD/reader" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DWZ_NATIVE_BUILD="$WZ_BUILD" -DWZ_WEB_DEPS="$WZ_WEB_BUILD/deps/prefix" \
    -DWZ_WEB_SITE="$WZ_WEB_BUILD/site" || exit 1
fi
cmake --build "$WZ_WEB_BUILD/reader" -j "$WZ_JOBS" || exit 1
echo "The web folder: $WZ_WEB_BUILD/site (serve it with: cd $WZ_WEB_BUILD/site && python3 -m http.server)"
