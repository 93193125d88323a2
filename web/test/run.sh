#!/usr/bin/env bash
# The web folder's browser test (run by ./test.sh): builds the web folder,
# installs what it needs (browser_env.sh), serves the folder on a free local
# port and runs browser_test.js against the headless host of the native build.
# (Its figures are measured by bench/web/run.sh.)
set -u
source "$(dirname "$0")/browser_env.sh"
wz_serve_site
node "$WZ_ROOT/web/test/browser_test.js" --url "http://127.0.0.1:$port/index.html" \
  --headless "$WZ_BUILD/host/ru42-headless" --issue "$WZ_BUILD/issue" --chromium "$(command -v chromium)" \
  --work "$WZ_WEB_BUILD/test-work" --modules "$modules/node_modules" --server-pid "$server"
