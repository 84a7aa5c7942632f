#!/usr/bin/env bash
# Runs the README's two commands as a new user does on a fresh Debian 12:
# in a bare root made with debootstrap (minbase), in a clean clone of this
# repository's HEAD (committed work only), as root, with nothing installed
# but what the commands themselves install. First `bash scripts/demo.sh`,
# then `bash scripts/test.sh` in the same clone; the window tests run under
# Xvfb there as well. A package that the build, the tests or the demo need
# but scripts/setup.sh does not install fails this check.
#
#   sudo bash scripts/fresh_root_check.sh
#
# Needs root (debootstrap, chroot, mount) and network access to the Debian
# mirror (DEB_CHECK_MIRROR, default http://deb.debian.org/debian). When no
# root can be built, it says so and fails: nothing was checked. .ci/run
# runs it; each step's time closes its output.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) -ne 0 ]]; then
  echo "fresh_root_check.sh: needs root (debootstrap and chroot)" >&2
  exit 1
fi
source scripts/debian_root.sh
commit=$(git rev-parse HEAD)

root=$(mktemp -d /tmp/tarnwick-fresh-root.XXXXXX)
trap 'debian_root_remove "$root"' EXIT
trap 'exit 130' INT TERM HUP  # through the EXIT trap: unmount, remove

times=()
step() {  # step NAME COMMAND...: runs it, notes its time, stops on failure
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  times+=("$name: $((SECONDS - start)) s")
  if [[ $rc -ne 0 ]]; then
    printf '%s\n' "${times[@]}"
    echo "fresh_root_check.sh: $name FAILED (exit $rc)" >&2
    exit 1
  fi
}

if ! debian_root_make "$root"; then
  echo "fresh_root_check.sh: FAILED: no Debian 12 root could be built here, so the README's" \
    "commands were not checked" >&2
  exit 1
fi
times+=("Debian 12 root: $SECONDS s")

# Not below /root (mode 0700): tests run the built program as an
# unprivileged user, who must reach it.
clone=/srv/tarnwick
step "clean clone of $commit" sh -c 'git clone -q --no-hardlinks . "$1" && git -C "$1" checkout -q --detach "$2"' \
  clone "$root$clone" "$commit"
echo "== bash scripts/demo.sh"
step "bash scripts/demo.sh" debian_root_run "$root" sh -c "cd $clone && bash scripts/demo.sh"
echo "== bash scripts/test.sh"
step "bash scripts/test.sh" debian_root_run "$root" sh -c "cd $clone && bash scripts/test.sh"

printf '%s\n' "${times[@]}"
echo "fresh_root_check.sh: both README commands passed on a fresh Debian 12 root"
