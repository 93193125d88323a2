#!/usr/bin/env bash
# Builds the Debian package wobrix-zine-42 the Debian way (dpkg-buildpackage
# on debian/) from a copy of this tree under build-deb/, then checks it:
# lintian with no error or warning, the AppStream metainfo with
# `appstreamcli validate --no-net` (and with the installed tree it sits in),
# the menu entry with desktop-file-validate, and the committed screenshots
# the metainfo names against what the reader draws today.
#
# Usage: scripts/build-deb.sh
# The package, .buildinfo and .changes land in build-deb/ (WZ_DEB_OUT).
set -u
source "$(dirname "$0")/common.sh"

# The packaging tools, the Build-Depends of debian/control, and ImageMagick
# for the screenshot check.
wz_install_packages build-essential debhelper dpkg-dev lintian appstream desktop-file-utils \
  cmake ninja-build pkgconf libsdl2-dev libxmp-dev libx11-dev imagemagick

out="${WZ_DEB_OUT:-$WZ_ROOT/build-deb}"
version=$(dpkg-parsechangelog -l "$WZ_ROOT/debian/changelog" -S Version) || exit 1
src="$out/wobrix-zine-42-$version"
fail() { echo "build-deb: $*" >&2; exit 1; }

# The copy: the files git knows (tracked, and new ones not ignored), or the
# whole tree but its build folders where there is no git.
rm -rf "$src" && mkdir -p "$src" || exit 1
rm -f "$out"/wobrix-zine-42_* "$out"/wobrix-zine-42-dbgsym_*
if git -C "$WZ_ROOT" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$WZ_ROOT" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r ls -d 2>/dev/null |
    tar -c --no-recursion -T -) | tar -x -C "$src" || fail "cannot copy the tree"
else
  (cd "$WZ_ROOT" && tar -c --exclude='./build*' .) | tar -x -C "$src" || fail "cannot copy the tree"
fi

echo "build-deb: dpkg-buildpackage in $src"
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$WZ_JOBS ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b) \
  >"$out/build.log" 2>&1 || { tail -40 "$out/build.log" >&2; fail "dpkg-buildpackage failed (log: $out/build.log)"; }
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb="$out/wobrix-zine-42_${version}_$arch.deb"
changes="$out/wobrix-zine-42_${version}_$arch.changes"
[ -f "$deb" ] || fail "no $deb"
echo "build-deb: $deb"

status=0
echo "build-deb: lintian"
lintian --fail-on error,warning --display-info "$changes" || { echo "build-deb: lintian reports errors or warnings" >&2; status=1; }

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree" || fail "cannot unpack $deb"
metainfo="$tree/usr/share/metainfo/io.github.wobrix.zine42.metainfo.xml"
entry="$tree/usr/share/applications/wobrix-zine-42.desktop"
echo "build-deb: appstreamcli validate --no-net"
appstreamcli validate --no-net "$metainfo" || status=1
appstreamcli validate-tree --no-net "$tree" || status=1
echo "build-deb: desktop-file-validate"
# It says nothing for a valid entry: any word from it is a hint to act on.
entry_report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$entry_report" ] ||
  { echo "$entry_report"; echo "build-deb: desktop-file-validate complains" >&2; status=1; }
"$WZ_ROOT/scripts/appstream-screenshots.sh" --check || status=1

[ "$status" = 0 ] && echo "build-deb: $deb built and checked"
exit "$status"
