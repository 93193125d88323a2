# A fresh Debian 12 root made by debootstrap, for the checks run by hand as
# root (scripts/fresh-root-check.sh, scripts/deb-root-check.sh). Sourced, not run.
#
# wz_fresh_root: makes the root ($root), with /proc, /sys, /dev and /tmp
# mounted and the machine's name servers; at exit every process in it is
# stopped, the mounts undone and the root removed (kept when $keep is 1).
# Needs $logs (the log folder). in_root COMMAND runs COMMAND inside.
# $extra_ca is 1 when the root got the certificate authorities this machine
# adds to Debian's (update-ca-certificates in the root makes them trusted).

say() { echo "[$(date +%H:%M:%S)] $*"; }

# Every process running inside the root, by id.
root_pids() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && echo "${p#/proc/}"
  done
}
wz_fresh_root_cleanup() {
  local pids
  pids=$(root_pids)
  [ -n "$pids" ] && kill $pids 2>/dev/null && sleep 1
  pids=$(root_pids)
  [ -n "$pids" ] && kill -9 $pids 2>/dev/null
  for m in tmp dev/pts dev sys proc; do
    mountpoint -q "$root/$m" && umount -l "$root/$m"
  done
  if [ "${keep:-0}" = 1 ]; then
    say "root kept at $root"
  elif ! grep -q " $root/" /proc/mounts; then
    rm -rf --one-file-system "$root"
  else
    say "something is still mounted under $root: not removed"
  fi
}

wz_fresh_root() {
  [ "$(id -u)" = 0 ] || { echo "$(basename "$0"): needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null ||
    { echo "$(basename "$0"): cannot install debootstrap" >&2; exit 2; }
  root="$(mktemp -d /var/tmp/wz-fresh-root.XXXXXX)"
  trap wz_fresh_root_cleanup EXIT
  say "debootstrap bookworm into $root"
  debootstrap bookworm "$root" >"$logs/debootstrap.log" 2>&1 || { tail -20 "$logs/debootstrap.log"; exit 1; }
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"
  mount -t sysfs sys "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  # The root shares /tmp with this machine: an X server started inside sees the
  # display numbers already taken outside (their sockets are shared anyway).
  mount --bind /tmp "$root/tmp"
  # The certificate authorities this machine trusts beyond Debian's own (a
  # network that inspects TLS brings one), so that the root reaches the package
  # registries as this machine does. A machine without any adds nothing.
  extra_ca=
  if ls /usr/local/share/ca-certificates/*.crt >/dev/null 2>&1; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    extra_ca=1
  fi
}

# in_root COMMAND: runs COMMAND in the root as a fresh login would: no display.
in_root() {
  chroot "$root" env -i HOME=/root TERM=dumb LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${WZ_JOBS:+WZ_JOBS=$WZ_JOBS} ${extra_ca:+NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt} bash -c "$1"
}
