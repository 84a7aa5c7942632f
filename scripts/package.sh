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
# The flags Debian builds its packages with, every hardening feature on
# (stack protector, fortified functions, format checks, PIE, full RELRO
# with immediate binding). CMake takes no CPPFLAGS, so they join CXXFLAGS.
# The build type's own -O3 follows them and wins over their -O2.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
cmake --build "$build_dir" -j "$(nproc)"
if command -v xvfb-run >/dev/null; then
  cmake --build "$build_dir" --target tarnwick_screenshot ||
    echo "package.sh: no screenshot of the window; the manual goes without it" >&2
fi
rm -f "$build_dir"/tarnwick_*.deb
(cd "$build_dir" && cpack -G DEB)
ls -l "$build_dir"/tarnwick_*.deb
