#!/usr/bin/env bash
# The screenshots the software centre shows (the AppStream metainfo names
# them): the menu, an article and a picture, as the headless host draws them
# for one scripted reading, recompressed by ImageMagick (the host writes its
# PNGs uncompressed). The same reader draws the same pixels, so the committed
# files can be checked against a fresh run.
#
# Usage: scripts/appstream-screenshots.sh [--check]
#   writes host/desktop/screenshots/{menu,article,picture}.png; with --check
#   writes nothing and fails when a committed file's pixels differ from a
#   fresh run's.
# Builds ru42-headless and RU#42.EXE in WZ_BUILD (default: build) first.
set -u
source "$(dirname "$0")/common.sh"

check=0
[ "${1:-}" = "--check" ] && check=1
shots="$WZ_ROOT/host/desktop/screenshots"
names=(menu article picture)

wz_build "$WZ_BUILD" ru42-headless
wz_build "$WZ_BUILD" wz_issue_file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dir" "$work/shots"
cp "$WZ_BUILD/issue/RU#42.EXE" "$work/dir/"
# No music, card "a", a click on the title picture: the menu. The first
# article (page 1, entry 2), the up arrow back, two pages on and the picture
# of page 3, entry 2.
cat >"$work/script.txt" <<'SCRIPT'
at 100ms key 0x31 'n'
at 200ms key 0x1E 'a'
at 1500ms mouse 320 240
at 1500ms down left
at 1600ms up left
at 4500ms capture menu
at 4600ms mouse 100 150
at 4700ms down left
at 4800ms up left
at 6500ms capture article
at 6600ms mouse 160 450
at 6700ms down left
at 6800ms up left
at 8600ms mouse 100 450
at 8600ms down left
at 8700ms up left
at 10600ms down left
at 10700ms up left
at 12600ms mouse 40 152
at 12600ms down left
at 12700ms up left
at 14600ms capture picture
SCRIPT
"$WZ_BUILD/host/ru42-headless" --script "$work/script.txt" --dir "$work/dir" --captures "$work/shots" \
  >"$work/out.txt" 2>&1 || { cat "$work/out.txt" >&2; echo "appstream-screenshots: the headless run failed" >&2; exit 1; }

status=0
for n in "${names[@]}"; do
  [ -s "$work/shots/$n.png" ] || { echo "appstream-screenshots: no capture $n" >&2; exit 1; }
  if [ "$check" = 1 ]; then
    [ "$(compare -metric AE "$work/shots/$n.png" "$shots/$n.png" null: 2>&1)" = 0 ] ||
      { echo "appstream-screenshots: $shots/$n.png is not what the reader shows now; run $0" >&2; status=1; }
  else
    mkdir -p "$shots" && convert "$work/shots/$n.png" -strip -define png:compression-level=9 "$shots/$n.png"
  fi
done
[ "$check" = 1 ] && [ "$status" = 0 ] && echo "appstream-screenshots: the screenshots are up to date"
exit "$status"
