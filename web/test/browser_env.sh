# What the browser test and the web benchmark need, sourced by both: the web
# folder built, Debian's chromium, node and the test's npm package
# (puppeteer-core, from web/test/package-lock.json, into build-web/test-node),
# the headless host of the native build; and wz_serve_site, which serves the
# folder on a free local port (web/test/serve.py).
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
WZ_WEB_BUILD="${WZ_WEB_BUILD:-$WZ_ROOT/build-web}"
export WZ_WEB_BUILD

"$WZ_ROOT/web/build.sh" || exit 1
wz_install_packages chromium python3
command -v node >/dev/null 2>&1 || wz_install_packages nodejs
command -v npm >/dev/null 2>&1 || wz_install_packages npm

site="$WZ_WEB_BUILD/site"
modules="$WZ_WEB_BUILD/test-node"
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

# Sets port and server (its process id; stopped when the script ends), once
# the folder answers.
wz_serve_site() {
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 "$WZ_ROOT/web/test/serve.py" "$site" "$port" >/dev/null 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null' EXIT
  local _
  for _ in $(seq 100); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "The local web server did not start." >&2
  exit 1
}
