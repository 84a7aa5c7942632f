#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tarnwick
# needs. Safe to run again. --bench adds the benchmark's tools, --fuzz the
# fuzzing compiler and its runtime, --format the formatter that CI checks
# the sources with, --cluster the job scheduler that scripts/cluster_check.sh
# runs the cluster recipe on, --package the package checker and the window
# manager of the README's screenshot.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libfreeimage-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-wayland libgl-dev libxcb1-dev
  libarchive-dev zlib1g-dev
  libgtest-dev
  fonts-liberation fonts-dejavu-core fonts-urw-base35 fontconfig libfontconfig-dev tzdata
  python3 python3-pil imagemagick
  xvfb xauth xdotool x11-utils xclip weston
  man-db groff-base desktop-file-utils dpkg-dev file
  appstream
  libjpeg-turbo-progs libjpeg62-turbo-dev
)
for option in "$@"; do
  case "$option" in
    --bench) packages+=(graphicsmagick time hyperfine libvips-tools valgrind linux-perf) ;;
    --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    --format) packages+=(clang-format-14 git) ;;
    --cluster) packages+=(slurm-wlm munge iproute2 util-linux) ;;
    --package) packages+=(lintian openbox) ;;
  esac
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}"
