#!/usr/bin/env bash
# The web folder's browser test (run by ./test.sh): builds the web folder,
# installs Debian's chromium and the test's npm package (puppeteer-core, from
# web/test/package-lock.json) when missing, serves the folder on a free local
# port and runs browser_test.js against the headless host of the native build.
# Prints the folder's sizes and the browser figures.
set -u
source "$(dirname "$0")/../../scripts/common.sh"
WZ_WEB_BUILD="${WZ_WEB_BUILD:-$WZ_ROOT/build-web}"
export WZ_WEB_BUILD

"$WZ_ROOT/web/build.sh" || exit 1
wz_install_packages chromium python3
command -v node >/dev/null 2>&1 || wz_install_packages nodejs
command -v npm >/dev/null 2>&1 || wz_install_packages npm

site="$WZ_WEB_BUILD/site"
modules="$WZ_WEB_BUILD/test-node"
work="$WZ_WEB_BUILD/test-work"
if ! cmp -s "$WZ_ROOT/web/test/package-lock.json" "$modules/package-lock.json" 2>/dev/null ||
   [ ! -d "$modules/node_modules/puppeteer-core" ]; then
  rm -rf "$modules" && mkdir -p "$modules" &&
    cp "$WZ_ROOT/web/test/package.json" "$WZ_ROOT/web/test/package-lock.json" "$modules/" &&
    (cd "$modules" && npm ci --no-audit --no-fund --loglevel=error) || {
      echo "Installing puppeteer-core failed." >&2
      exit 1
    }
fi
[ -x "$WZ_BUILD/host/ru42-headless" ] || cmake --build "$WZ_BUILD" -j "$WZ_JOBS" --target ru42-headless wz_issue_file || exit 1

wasm=$(stat -c %s "$site/ru42.wasm") js=$(stat -c %s "$site/ru42.js") issue=$(stat -c %s "$site/RU#42.EXE")
echo "web folder: ru42.wasm $wasm bytes + ru42.js $js bytes = $((wasm + js)) bytes; RU#42.EXE $issue bytes"

# A free port, and the folder served as a user serves it.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$site" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
trap 'kill "$server" 2>/dev/null' EXIT
for _ in $(seq 100); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.1
done

node "$WZ_ROOT/web/test/browser_test.js" --url "http://127.0.0.1:$port/index.html" \
  --headless "$WZ_BUILD/host/ru42-headless" --issue "$WZ_BUILD/issue" --chromium "$(command -v chromium)" \
  --work "$work" --modules "$modules/node_modules"
