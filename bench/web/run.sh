#!/usr/bin/env bash
# The web page's figures in headless chromium (web_bench.js says how each is
# measured): bytes of a first visit, the first frame, the sound behind the
# picture, and the renderer's CPU while the menu waits, beside a blank page.
# Run by hand: bench/web/run.sh
set -u
source "$(dirname "$0")/../../web/test/browser_env.sh"
wz_serve_site
ls -l "$site" | awk 'NR > 1 { print "  site: " $9 " " $5 " bytes" }'
node "$WZ_ROOT/bench/web/web_bench.js" --url "http://127.0.0.1:$port/index.html" \
  --chromium "$(command -v chromium)" --modules "$modules/node_modules"
