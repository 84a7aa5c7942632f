#!/usr/bin/env bash
# Checks the Debian package: first lintian, which must report nothing, not
# even at the informational and pedantic levels (the hardening flags
# included); then on a system that has nothing but Debian 12 and what the
# package pulls in: builds a minimal Debian 12 root with
# debootstrap, installs the package there with apt-get (so its dependencies
# must be complete), and runs console checks in it: the version, a plain
# conversion of the bundled sample, and one with a frame and a text
# watermark, which needs the Qt module, its offscreen platform and the
# default font. The window face is not started (there is no display).
#
#   bash scripts/package.sh && sudo bash scripts/deb_check.sh [package.deb]
#
# Installs lintian when it is missing.
#
# Needs root (debootstrap, chroot, mount) and network access to the Debian
# mirror (DEB_CHECK_MIRROR, default http://deb.debian.org/debian). Takes a
# few minutes; it is a manual check, not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-$(ls build-deb/tarnwick_*.deb 2>/dev/null | head -n 1)}
if [[ -z $deb || ! -f $deb ]]; then
  echo "deb_check.sh: no package; build one with: bash scripts/package.sh" >&2
  exit 1
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "deb_check.sh: needs root (debootstrap and chroot)" >&2
  exit 1
fi
started=$(date +%s)

echo "== lintian $deb"
if ! command -v lintian >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian >/dev/null || {
    echo "deb_check.sh: lintian is not installed and could not be installed" >&2
    exit 1
  }
fi
# lintian warns that it runs as root, on standard error; its findings go to
# standard output.
findings=$(lintian --info --pedantic --display-experimental "$deb" 2>/dev/null || true)
if [[ -n $findings ]]; then
  echo "$findings" >&2
  echo "deb_check.sh: lintian has findings" >&2
  exit 1
fi
echo "ok   lintian: no findings"

source scripts/debian_root.sh

root=$(mktemp -d /tmp/tarnwick-deb-check.XXXXXX)
trap 'debian_root_remove "$root"' EXIT
trap 'exit 130' INT TERM HUP  # through the EXIT trap: unmount, remove
debian_root_make "$root"
package=$(basename "$deb")
cp "$deb" "$root/tmp/$package"
cp samples/sample.jpg "$root/tmp/sample.jpg"

in_root() { debian_root_run "$root" "$@"; }

echo "== apt-get install ./$package"
log=$root/tmp/apt.log
if ! in_root sh -c "apt-get update -q && cd /tmp && apt-get install -y -q ./$package" >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  exit 1
fi
grep -E "newly installed|^Setting up tarnwick" "$log"

failed=0
check() {  # check NAME EXPECTED ACTUAL
  if [[ $2 == "$3" ]]; then
    echo "ok   $1"
  else
    echo "FAIL $1: expected [$2], got [$3]"
    failed=1
  fi
}

echo "== checks"
check "tarnwick -v" "2.7" "$(in_root tarnwick -v)"
check "help's usage line" "Usage: tarnwick -i <filename> [options]" "$(in_root tarnwick -h | sed -n 2p)"

in_root mkdir -p /tmp/out
out=$(in_root tarnwick -i /tmp/sample.jpg -o /tmp/out)
echo "$out" | sed 's/^/     | /'
check "conversion summary" "Files converted: 1 of 1" "$(echo "$out" | tail -n 1)"
check "sample.tga written" "yes" "$([[ -s $root/tmp/out/sample.tga ]] && echo yes || echo no)"
# An uncompressed 24-bit Targa file: the 18-byte header, 320 x 240 pixels
# of 3 bytes and the 26-byte footer.
check "sample.tga size" "230444" "$(stat -c %s "$root/tmp/out/sample.tga")"

out=$(in_root tarnwick -q -i /tmp/sample.jpg -o /tmp/out --filename-mask=framed.tga \
  --fr-solid-left=4 --fr-solid-left-color=FF0000 --wm-text="Tarnwick %yyyy%" --wm-text-antialiasing)
check "frame and text watermark, quiet" "" "$out"
# The first stored pixel is the bottom-left one, blue-green-red: the frame.
check "frame drawn by the Qt module" "00 00 ff" \
  "$(od -A n -t x1 -j 18 -N 3 "$root/tmp/out/framed.tga" | sed 's/^ //')"

for file in /usr/share/man/man1/tarnwick.1.gz /usr/share/applications/tarnwick.desktop \
  /usr/share/doc/tarnwick/manual/tarnwick.html /usr/lib/tarnwick/libtarnwick_qt.so \
  /usr/share/doc/tarnwick/copyright /usr/share/doc/tarnwick/changelog.gz \
  /usr/share/metainfo/example.lumacraft.tarnwick.metainfo.xml /usr/bin/xdg-open; do
  check "$file installed" "yes" "$([[ -s $root$file ]] && echo yes || echo no)"
done

echo "== $(($(date +%s) - started)) s"
if [[ $failed -ne 0 ]]; then
  echo "deb_check.sh: FAILED" >&2
  exit 1
fi
echo "deb_check.sh: all checks passed"
