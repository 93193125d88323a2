#!/usr/bin/env bash
# The screenshots the software centre shows (the AppStream metainfo names
# them): the menu, an article and a picture, as the headless host draws them
# for one scripted reading, recompressed by ImageMagick (the host writes its
# PNGs uncompressed). The same reader draws the same pixels, so the committed
# files can be checked against a fresh run.
#
# Usage: scripts/appstream-screenshots.sh [--check | --raw DIR]
#   writes host/desktop/screenshots/{menu,article,picture}.png; with --check
#   writes nothing and fails when a committed file's pixels differ from a
#   fresh run's; with --raw the captures go into DIR as the host wrote them
#   (the same bytes as the window's F12 screenshot of the same screen).
# Builds ru42-headless and RU#42.EXE in WZ_BUILD (default: build) first
# (without the tests when their packages are missing, as ./run.sh does).
set -u
source "$(dirname "$0")/common.sh"

check=0 raw=
[ "${1:-}" = "--check" ] && check=1
[ "${1:-}" = "--raw" ] && raw=${2:?--raw needs a folder}
shots="$WZ_ROOT/host/desktop/screenshots"
names=(menu article picture)

wz_build "$WZ_BUILD" ru42-headless $(wz_test_options)
wz_build "$WZ_BUILD" wz_issue_file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dir" "$work/shots"
cp "$WZ_BUILD/issue/RU#42.EXE" "$work/dir/"
# No music, card "a", a click on the title picture: the menu. The first
# article (page 1, entry 2), the up arrow back, two pages on and the picture
# of page 3, entry 2. click MS X Y: the pointer to (X, Y), the left button
# down at MS and up 100 ms later.
click() { printf 'at %sms mouse %s %s\nat %sms down left\nat %sms up left\n' "$1" "$2" "$3" "$1" $(($1 + 100)); }
{
  echo "at 100ms key 0x31 'n'"
  echo "at 200ms key 0x1E 'a'"
  click 1500 320 240
  echo "at 4500ms capture menu"
  click 4600 100 150
  echo "at 6500ms capture article"
  click 6600 160 450
  click 8600 100 450
  click 10600 100 450
  click 12600 40 152
  echo "at 14600ms capture picture"
} >"$work/script.txt"
"$WZ_BUILD/host/ru42-headless" --script "$work/script.txt" --dir "$work/dir" --captures "$work/shots" \
  >"$work/out.txt" 2>&1 || { cat "$work/out.txt" >&2; echo "appstream-screenshots: the headless run failed" >&2; exit 1; }

status=0
for n in "${names[@]}"; do
  [ -s "$work/shots/$n.png" ] || { echo "appstream-screenshots: no capture $n" >&2; exit 1; }
  if [ -n "$raw" ]; then
    mkdir -p "$raw" && cp "$work/shots/$n.png" "$raw/$n.png"
  elif [ "$check" = 1 ]; then
    [ "$(compare -metric AE "$work/shots/$n.png" "$shots/$n.png" null: 2>&1)" = 0 ] ||
      { echo "appstream-screenshots: $shots/$n.png is not what the reader shows now; run $0" >&2; status=1; }
  else
    mkdir -p "$shots" && convert "$work/shots/$n.png" -strip -define png:compression-level=9 "$shots/$n.png"
  fi
done
[ "$check" = 1 ] && [ "$status" = 0 ] && echo "appstream-screenshots: the screenshots are up to date"
exit "$status"
