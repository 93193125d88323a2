#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12 root, as a new user meets
# them: debootstrap makes the root, only git is installed there, the
# repository is cloned, then
#   1. ./run.sh            the first command: builds, then (no display) gives its hint
#   2. xvfb-run ./run.sh   the hint's command: the reader starts (stopped after a while)
#   3. ./test.sh           every test, none skipped
# Not part of CI: it takes a while and needs root and Debian's mirror.
#
# Usage: scripts/fresh-root-check.sh [--keep] [BRANCH]
#   BRANCH  the branch of this repository to clone (default: the current one)
#   --keep  leave the root in place (it is removed at the end otherwise)
# Logs go to WZ_FRESH_LOGS (default: ./fresh-root-logs). WZ_JOBS is passed on.
set -u

keep=0
[ "${1:-}" = "--keep" ] && { keep=1; shift; }
repo="$(cd "$(dirname "$0")/.." && pwd)"
branch="${1:-$(git -C "$repo" rev-parse --abbrev-ref HEAD)}"
logs="$(mkdir -p "${WZ_FRESH_LOGS:-fresh-root-logs}" && cd "${WZ_FRESH_LOGS:-fresh-root-logs}" && pwd)"
source "$repo/scripts/fresh-root.sh"
wz_fresh_root
# The repository, as a bare copy of the branch to clone from.
git clone -q --bare --single-branch --branch "$branch" "$repo" "$root/srv/wz.git" || exit 1

fail=0
say "installing git only"
in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq git &&
  { [ -z "'"$extra_ca"'" ] || update-ca-certificates >/dev/null; }' >"$logs/git.log" 2>&1 ||
  { tail -20 "$logs/git.log"; exit 1; }
in_root 'git clone -q /srv/wz.git /root/wz' || exit 1

say "1. ./run.sh (the first command)"
in_root 'cd /root/wz && ./run.sh' >"$logs/run-first.log" 2>&1
code=$?
echo "   exit code $code; last lines:"
tail -3 "$logs/run-first.log" | sed 's/^/   | /'
if [ "$code" = 1 ] && grep -q "xvfb-run ./run.sh" "$logs/run-first.log" && [ -f "$root/root/wz/build/issue/RU#42.EXE" ]; then
  echo "   ok: RU#42.EXE built, the no-display hint given"
else
  echo "   FAILED: expected the build and the no-display hint"; fail=1
fi

say "2. xvfb-run ./run.sh (the hint), stopped after 60 s"
in_root 'cd /root/wz && RU42_TRACE_FRAMES=1 timeout 60 xvfb-run ./run.sh' >"$logs/run-hint.log" 2>&1
code=$?
echo "   exit code $code; first lines:"
head -4 "$logs/run-hint.log" | sed 's/^/   | /'
frames=$(grep -c '^frame ' "$logs/run-hint.log")
if [ "$frames" -gt 0 ] && ! grep -q "^ALSA lib" "$logs/run-hint.log"; then
  echo "   ok: the reader started and presented $frames frames, no ALSA messages"
else
  echo "   FAILED: the reader did not start cleanly"; fail=1
fi

say "3. ./test.sh"
in_root 'cd /root/wz && ./test.sh' >"$logs/test.log" 2>&1
code=$?
echo "   exit code $code; ctest summaries and closing line:"
grep -E "^[0-9]+% tests passed" "$logs/test.log" | sed 's/^/   | /'
tail -1 "$logs/test.log" | sed 's/^/   | /'
if [ "$code" = 0 ] && [ "$(tail -1 "$logs/test.log")" = "All tests passed." ]; then
  echo "   ok: every test ran and passed"
else
  echo "   FAILED: see $logs/test.log"; fail=1
fi

say "done: $([ "$fail" = 0 ] && echo "all three steps as expected" || echo "a step FAILED"); logs in $logs"
exit "$fail"
