# SDL2 and libxmp for WebAssembly, built from Debian's source packages of the
# versions the desktop build uses, once, into $WZ_WEB_BUILD/deps. Sourced by
# web/build.sh, not run.

# Lists the Debian source lists beside the binary ones when apt has none, so
# that apt-get source works (root or sudo needed, as for the packages).
wz_enable_deb_src() {
  apt-get source --print-uris "$1" >/dev/null 2>&1 && return 0
  local list=/etc/apt/sources.list.d/wz-deb-src.list stanza=/etc/apt/sources.list.d/wz-deb-src.sources
  local lines deb822 stanzas f
  # One-line lists: each "deb" line of a Debian archive again as "deb-src".
  lines=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            grep -E '^[[:space:]]*deb[[:space:]]' | grep -i debian | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /')
  # deb822 lists: each stanza of a Debian archive again with "Types: deb-src".
  deb822=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$stanza" ] || continue
    stanzas=$(awk 'BEGIN { RS = ""; ORS = "\n\n" }
                   /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {
                     sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f")
    [ -n "$stanzas" ] && deb822+="$stanzas"$'\n\n'
  done
  if [ -z "$lines" ] && [ -z "$deb822" ]; then
    echo "No Debian archive in apt's lists to take the source packages from." >&2
    exit 1
  fi
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "Adding apt's Debian source lists (for apt-get source)."
  [ -n "$lines" ] && { printf '%s\n' "$lines" | $sudo tee "$list" >/dev/null || exit 1; }
  [ -n "$deb822" ] && { printf '%s' "$deb822" | $sudo tee "$stanza" >/dev/null || exit 1; }
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq || exit 1
  apt-get source --print-uris "$1" >/dev/null 2>&1 || {
    echo "apt-get source still finds no $1." >&2
    exit 1
  }
}

# wz_debian_source BINARY DIR: unpacks the source package of the installed
# package BINARY (same version) into DIR/src and prints its folder.
wz_debian_source() {
  local binary="$1" dir="$2" name version folder
  name=$(dpkg-query -W -f='${source:Package}' "$binary") || exit 1
  version=$(dpkg-query -W -f='${source:Version}' "$binary") || exit 1
  folder="$dir/src/$name-$version"
  if [ ! -f "$folder/.unpacked" ]; then
    wz_enable_deb_src "$name=$version" >&2
    rm -rf "$folder" && mkdir -p "$folder.dl" || exit 1
    # As root apt would fetch unsandboxed anyway, with a warning when its own
    # user cannot write the folder: say so up front.
    local sandbox=()
    [ "$(id -u)" = 0 ] && sandbox=(-o APT::Sandbox::User=root)
    (cd "$folder.dl" && apt-get source -qq "${sandbox[@]}" "$name=$version" >&2) || {
      echo "apt-get source $name=$version failed." >&2
      exit 1
    }
    local unpacked
    unpacked=$(find "$folder.dl" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [ -n "$unpacked" ] || { echo "apt-get source left no $name folder." >&2; exit 1; }
    mv "$unpacked" "$folder" && rm -rf "$folder.dl" && touch "$folder/.unpacked" || exit 1
  fi
  echo "$folder"
}

# wz_web_deps PREFIX: SDL2 and libxmp static libraries for emscripten in PREFIX.
wz_web_deps() {
  local prefix="$1" deps
  deps="$(dirname "$prefix")"
  if [ ! -f "$prefix/lib/libSDL2.a" ]; then
    local sdl
    sdl=$(wz_debian_source libsdl2-dev "$deps") || exit 1
    echo "Building SDL2 for WebAssembly from $(basename "$sdl")"
    emcmake cmake -S "$sdl" -B "$deps/build-sdl2" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
      -DSDL_PTHREADS=OFF -DSDL_THREADS=OFF >"$deps/sdl2.log" 2>&1 &&
      cmake --build "$deps/build-sdl2" -j "$WZ_JOBS" >>"$deps/sdl2.log" 2>&1 &&
      cmake --install "$deps/build-sdl2" >>"$deps/sdl2.log" 2>&1 || {
        tail -n 30 "$deps/sdl2.log" >&2
        echo "Building SDL2 for WebAssembly failed (log: $deps/sdl2.log)." >&2
        exit 1
      }
  fi
  if [ ! -f "$prefix/lib/libxmp.a" ]; then
    local xmp
    xmp=$(wz_debian_source libxmp-dev "$deps") || exit 1
    echo "Building libxmp for WebAssembly from $(basename "$xmp")"
    # libxmp 4.5 builds with autoconf: configured in a copy of its sources.
    rm -rf "$deps/build-xmp" && cp -a "$xmp" "$deps/build-xmp" &&
      (cd "$deps/build-xmp" &&
        emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" \
          --disable-shared --enable-static CFLAGS=-O2 &&
        emmake make -j "$WZ_JOBS" && emmake make install) >"$deps/xmp.log" 2>&1 || {
        tail -n 30 "$deps/xmp.log" >&2
        echo "Building libxmp for WebAssembly failed (log: $deps/xmp.log)." >&2
        exit 1
      }
  fi
}
