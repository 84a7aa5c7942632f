#!/usr/bin/env bash
# The benchmark in one command: builds tarnwick as the Debian package is
# built (Release, Debian's hardening flags) and installs it into a prefix of
# its own, builds the bare FreeImage program, makes the test images, then
# times everything. The installed program is the one timed: its layout and
# its binaries are those users run, not the build tree's.
# Usage: bench/run.sh [rounds] [batch rounds]   (install the tools: scripts/setup.sh --bench)
# BENCH_OUT=/dev/shm/out puts the batch outputs on a tmpfs.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-7}"
build=build-bench
work="$build/bench"
source scripts/debian_flags.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF "${debian_cmake_flags[@]}" >/dev/null
cmake --build "$build" >/dev/null
mkdir -p "$work"
prefix="$work/prefix"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
g++ -O2 -o "$work/bare_convert" bench/bare_convert.cpp -lfreeimage
g++ -O2 -o "$work/make_images" bench/make_images.cpp -lfreeimage
g++ -O2 -std=c++20 -I. -o "$work/batch_convert" bench/batch_convert.cpp -L"$build/bin" -ltarnwick_base -lfreeimage \
  -Wl,-rpath,"$(pwd)/$build/bin"
[[ -f "$work/big.jpg" ]] || "$work/make_images" "$work/big.jpg" 6000 4000
[[ -f "$work/small.jpg" ]] || "$work/make_images" "$work/small.jpg" 256 256
# An 18-megapixel progressive file: the same kind of picture, its
# coefficients rewritten into progressive scans by the codec's own tool.
if [[ ! -f "$work/progressive.jpg" ]]; then
  "$work/make_images" "$work/p18.jpg" 5184 3456
  jpegtran -progressive -outfile "$work/progressive.jpg" "$work/p18.jpg"
fi
# Images beyond the whole-bitmap limit, made by vips, which streams: a
# blurred noise tile, repeated.
if [[ ! -f "$work/large32k.jpg" ]]; then
  for band in 1 2 3; do vips gaussnoise "$work/noise$band.v" 1024 1024 --mean $((90 + 20 * band)) --sigma 50; done
  vips bandjoin "$work/noise1.v $work/noise2.v $work/noise3.v" "$work/noise.v"
  vips gaussblur "$work/noise.v" "$work/blurred.v" 1.5
  vips cast "$work/blurred.v" "$work/tile.v" uchar
  vips replicate "$work/tile.v" "$work/large16k.jpg[Q=85]" 16 16
  vips replicate "$work/tile.v" "$work/large32k.jpg[Q=85]" 32 32
  rm -f "$work"/noise*.v "$work/blurred.v"
fi
/usr/bin/python3 bench/bench.py "$prefix" "$work" "$rounds"
# Batch runs: 200 photos and 20,000 small files, made once into $work.
/usr/bin/python3 bench/batch_bench.py "$prefix" "$work" "${2:-3}" ${BENCH_OUT:+"$BENCH_OUT"}
# The batch window with 100,000 rows: adding a folder, Select All, Delete
# (built with the tests, in build/).
if [[ -x build/bin/batch_window_bench ]]; then
  build/bin/batch_window_bench "$work/list100k"
fi
