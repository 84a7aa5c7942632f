# Shell functions (source this file) that make a bare Debian 12 root with
# debootstrap and run commands in it. scripts/deb_check.sh and
# scripts/fresh_root_check.sh use them; both need root and network access to
# the Debian mirror (DEB_CHECK_MIRROR, default http://deb.debian.org/debian).
#
#   debian_root_make ROOT     debootstrap --variant=minbase bookworm into ROOT
#                             (an empty or missing folder), then mount /proc,
#                             /dev, /dev/pts, /dev/shm and /sys in it
#   debian_root_run ROOT CMD  runs CMD in ROOT as root, with a clean
#                             environment (HOME=/root; CI passed on when set)
#   debian_root_remove ROOT   unmounts and removes ROOT; leaves it in place
#                             when anything stays mounted below it
#
# A caller sets `trap 'debian_root_remove "$root"' EXIT` (and lets INT and
# TERM exit through it) before making the root.

debian_root_make() {
  local root=$1 mirror=${DEB_CHECK_MIRROR:-http://deb.debian.org/debian}
  if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null || {
      echo "debian_root: debootstrap is not installed and could not be installed" >&2
      return 1
    }
  fi
  mkdir -p "$root"
  # It becomes "/" of the root: a folder from mktemp -d (mode 0700) would
  # keep every user but root out of the whole system.
  chmod 755 "$root"
  echo "== debootstrap --variant=minbase bookworm ($mirror) into $root"
  local log
  log=$(mktemp /tmp/debootstrap.XXXXXX.log)
  if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    echo "debian_root: cannot build a Debian 12 root from $mirror" >&2
    return 1
  fi
  rm -f "$log"
  # The bind mounts are made slaves, so that what is mounted or unmounted
  # below them never reaches the host's /dev where mounts are shared.
  mount -t proc proc "$root/proc" &&
    mount --bind /dev "$root/dev" && mount --make-rslave "$root/dev" &&
    mount --bind /dev/pts "$root/dev/pts" && mount --make-rslave "$root/dev/pts" &&
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm" &&
    mount -t sysfs sysfs "$root/sys" || {
    echo "debian_root: cannot mount /proc, /dev, /dev/pts, /dev/shm or /sys in $root" >&2
    return 1
  }
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

debian_root_run() {
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive ${CI:+CI="$CI"} "$@"
}

debian_root_remove() {
  local root=$1 mount
  [[ -n $root && -d $root ]] || return 0
  # Innermost first: /dev/shm and /dev/pts sit on the bind mount of /dev.
  for mount in "$root/sys" "$root/dev/shm" "$root/dev/pts" "$root/dev" "$root/proc"; do
    if mountpoint -q "$mount"; then umount -l "$mount" || true; fi
  done
  # Never remove the root while anything is still mounted below it.
  if grep -q " $root/" /proc/self/mounts; then
    echo "debian_root: $root still has mounts; left in place" >&2
    return 1
  fi
  rm -rf "$root"
}
