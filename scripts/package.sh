#!/usr/bin/env bash
# Builds the Debian package <build>/tarnwick_2.7_<arch>.deb (default build
# folder: ./build-deb, apart from the developer's ./build, since its flags
# differ): configures and builds with Debian's hardening flags and without
# the tests, takes the manual's picture of the window when xvfb-run is
# installed, then runs cpack. Needs the packages of scripts/setup.sh.
# Install the result with: sudo apt install ./build-deb/tarnwick_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-deb}"
# The flags Debian builds its packages with, every hardening feature on.
source scripts/debian_flags.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF "${debian_cmake_flags[@]}"
cmake --build "$build_dir" -j "$(nproc)"
if command -v xvfb-run >/dev/null; then
  cmake --build "$build_dir" --target tarnwick_screenshot ||
    echo "package.sh: no screenshot of the window; the manual goes without it" >&2
fi
rm -f "$build_dir"/tarnwick_*.deb
(cd "$build_dir" && cpack -G DEB)
ls -l "$build_dir"/tarnwick_*.deb
