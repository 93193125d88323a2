#!/usr/bin/env bash
# The Debian package as a user of a fresh Debian 12 meets it: debootstrap
# makes the root, then
#   1. apt install ./wobrix-zine-42_*.deb    with its dependencies from Debian
#   2. wobrix-zine-42 --version, and wzissue verify on the installed issue file
#   3. the reader under xvfb-run until the menu (scripts/deb-menu-run.sh:
#      the frame trace, then F12 screenshots until one is the menu as the
#      headless host draws it)
#   4. apt purge: no file of the package remains; the launcher's data folder
#      (~/.local/share/wobrix-zine-42) is the user's and stays
# Not part of CI: it takes a while and needs root and Debian's mirror.
#
# Usage: scripts/deb-root-check.sh [--keep] [DEB]
#   DEB     the package (default: the one scripts/build-deb.sh made in build-deb/)
#   --keep  leave the root in place (it is removed at the end otherwise)
# Logs go to WZ_FRESH_LOGS (default: build-deb/root-logs).
set -u

keep=0
[ "${1:-}" = "--keep" ] && { keep=1; shift; }
repo="$(cd "$(dirname "$0")/.." && pwd)"
deb="${1:-$(ls "$repo"/build-deb/wobrix-zine-42_*_amd64.deb 2>/dev/null | head -n 1)}"
[ -f "$deb" ] || { echo "deb-root-check: no package; build it with scripts/build-deb.sh" >&2; exit 2; }
logs="$(mkdir -p "${WZ_FRESH_LOGS:-$repo/build-deb/root-logs}" && cd "${WZ_FRESH_LOGS:-$repo/build-deb/root-logs}" && pwd)"
source "$repo/scripts/fresh-root.sh"
wz_fresh_root

# The reference picture of the menu, from the headless host of this tree.
"$repo/scripts/appstream-screenshots.sh" --raw "$root/srv/ref" >"$logs/reference.log" 2>&1 ||
  { tail -20 "$logs/reference.log"; exit 1; }
mkdir -p "$root/srv"
cp "$deb" "$root/srv/" && cp "$repo/scripts/deb-menu-run.sh" "$root/srv/" || exit 1
name=$(basename "$deb")

fail=0
say "1. apt install ./$name"
in_root "apt-get update -qq && cd /srv && DEBIAN_FRONTEND=noninteractive apt-get install -y ./$name" \
  >"$logs/install.log" 2>&1
code=$?
grep -E "^(The following NEW packages|[0-9]+ upgraded)" -A3 "$logs/install.log" | sed 's/^/   | /' | head -8
if [ "$code" = 0 ] && in_root 'dpkg-query -W -f="\${Status}" wobrix-zine-42' | grep -q "install ok installed"; then
  echo "   ok: installed with its dependencies"
else
  echo "   FAILED: see $logs/install.log"; fail=1
fi
# Every path of the package, for step 4.
in_root 'dpkg -L wobrix-zine-42' >"$logs/files.txt"

say "2. wobrix-zine-42 --version; wzissue verify"
version=$(in_root 'wobrix-zine-42 --version' 2>&1)
echo "   | $version"
want="wobrix-zine-42 $(dpkg-deb -f "$deb" Version)"
[ "$version" = "$want" ] && echo "   ok" || { echo "   FAILED: expected '$want'"; fail=1; }
verify=$(in_root 'wzissue verify "/usr/libexec/wobrix-zine-42/RU#42.EXE"' 2>&1)
code=$?
echo "$verify" | tail -n 1 | sed 's/^/   | /'
[ "$code" = 0 ] && echo "   ok: wzissue verify" || { echo "   FAILED: wzissue verify, status $code"; fail=1; }

say "3. the reader under xvfb-run until the menu"
# The check's own tools, after the package: step 1 had only the package's
# dependencies to go on.
in_root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xvfb xauth xdotool' >"$logs/tools.log" 2>&1 ||
  { tail -20 "$logs/tools.log"; exit 1; }
in_root 'xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" /srv/deb-menu-run.sh /srv/ref/menu.png /root/reader.log' \
  >"$logs/menu.log" 2>&1
code=$?
sed 's/^/   | /' "$logs/menu.log"
cp "$root/root/reader.log" "$logs/reader.log" 2>/dev/null
echo "   frame trace: $(grep -c '^frame ' "$logs/reader.log" 2>/dev/null) frames; first of each mode:"
awk '/^frame / && !seen[$4]++' "$logs/reader.log" 2>/dev/null | sed 's/^/   | /'
[ "$code" = 0 ] && echo "   ok: the menu showed, and the reader ended with status 0" ||
  { echo "   FAILED: see $logs/reader.log"; fail=1; }

say "4. apt purge wobrix-zine-42"
in_root 'DEBIAN_FRONTEND=noninteractive apt-get purge -y wobrix-zine-42' >"$logs/purge.log" 2>&1 || fail=1
status=$(in_root 'dpkg-query -W -f="\${db:Status-Abbrev}" wobrix-zine-42 2>/dev/null')
echo "   dpkg status: '${status:-unknown to dpkg}'"
# What is left of the package's paths: files of any kind, and folders that
# no other package holds.
left=$(while read -r path; do
  [ "$path" = "/." ] && continue
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  [ -d "$root$path" ] && [ ! -L "$root$path" ] && in_root "dpkg-query -S '$path'" >/dev/null 2>&1 && continue
  echo "$path"
done <"$logs/files.txt")
if [ "$(wc -l <"$logs/files.txt")" -gt 10 ] && [ -z "$left" ] && [ -z "${status// /}" ]; then
  echo "   ok: none of its $(wc -l <"$logs/files.txt") paths remains (only folders other packages hold)"
else
  echo "   FAILED: these remain:"; echo "$left" | sed 's/^/   | /'; fail=1
fi
echo "   the user's data folder stays, as the user's: $(ls "$root/root/.local/share/wobrix-zine-42" 2>/dev/null | tr '\n' ' ')"

say "done: $([ "$fail" = 0 ] && echo "all four steps as expected" || echo "a step FAILED"); logs in $logs"
exit "$fail"
