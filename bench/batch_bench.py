#!/usr/bin/env python3
"""Times batch conversion: one tarnwick run over a folder against one job,
a shell loop of one-file runs, the mogrify tools and the decoder alone.

Every command of a case runs in turn, round after round. Reports the median
wall time, the ratio to the first command and the peak resident memory of
the largest process of each command.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

# The installed tree (a prefix) whose bin/tarnwick is timed.
prefix, work, rounds = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
make_images = os.path.join(work, "make_images")
tarnwick = os.path.join(prefix, "bin", "tarnwick")
photos, tiny = os.path.join(work, "photos"), os.path.join(work, "tiny")
# Every run writes 1.1 GiB of Targa files; an output folder on a tmpfs
# (the fourth argument, such as /dev/shm/out) keeps the disk out of the figures.
out = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else os.path.join(work, "batch_out")


def fill(folder, count, width, height):
    """count copies of one photo-like JPEG, made once."""
    if os.path.isdir(folder) and len(os.listdir(folder)) == count:
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    first = os.path.join(folder, "p000000.jpg")
    subprocess.run([make_images, first, str(width), str(height)], check=True)
    for i in range(1, count):
        shutil.copyfile(first, os.path.join(folder, "p%06d.jpg" % i))


fill(photos, 200, 1600, 1200)
fill(tiny, 20000, 64, 64)
# Sharding's own cost: every share walks the whole folder.
thousand = os.path.join(work, "thousand")
fill(thousand, 1000, 320, 240)


def fresh_out():
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)


def tw(folder, *extra):
    return [tarnwick, "-q", "--input-folder=" + folder, "-o", out, *extra]


def sh(script, folder):
    return ["sh", "-c", script, "sh", folder, out, tarnwick]


loop = 'for f in "$1"/*.jpg; do "$3" -q -i "$f" -o "$2"; done'
# The decoder's own floor on two cores; OUT is the output folder.
djpeg = 'find "$1" -name "*.jpg" -print0 | xargs -0 -P2 -n1 sh -c \'exec djpeg -targa -outfile "$OUT/${0##*/}.tga" "$0"\''
gm = 'cd "$1" && gm mogrify -output-directory "$2" -format tga *.jpg'
im = 'mogrify -path "$2" -format tga "$1"/*.jpg'
# Four shares as four processes, as four array tasks on one machine would run.
shards = 'for k in 0 1 2 3; do "$3" -q --input-folder="$1" -o "$2" --jobs=1 --shard=$k/4 & done; wait'
resize = ["--width=800", "--height=800", "--keep-aspect-ratio", "--resize-algorithm=lanczos"]
gm_resize = 'cd "$1" && gm mogrify -output-directory "$2" -resize 800x -filter Lanczos -format tga *.jpg'

cases = [
    ("200 photos 1600x1200 to Targa", [
        ("tarnwick --jobs=2", tw(photos, "--jobs=2")),
        ("tarnwick --jobs=1", tw(photos, "--jobs=1")),
        ("loop of one-file runs", sh(loop, photos)),
        ("gm mogrify", sh(gm, photos)),
        ("ImageMagick mogrify", sh(im, photos)),
        ("xargs -P2 djpeg", sh(djpeg, photos)),
    ]),
    ("200 photos, resize 800 wide Lanczos", [
        ("tarnwick --jobs=2", tw(photos, "--jobs=2", *resize)),
        ("gm mogrify", sh(gm_resize, photos)),
    ]),
    ("20000 files of 64x64", [
        ("tarnwick --jobs=2", tw(tiny, "--jobs=2")),
    ]),
    ("1000 files of 320x240, shares", [
        ("tarnwick --jobs=2", tw(thousand, "--jobs=2")),
        ("4 shards, 4 processes", sh(shards, thousand)),
    ]),
]
# BENCH_ONLY=text runs only the cases whose title holds text.
cases = [case for case in cases if os.environ.get("BENCH_ONLY", "") in case[0]]


def run(cmd):
    fresh_out()
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, OUT=out))
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    return elapsed, usage.ru_maxrss / 1024.0, os.waitstatus_to_exitcode(status)


print(f"{rounds} rounds, commands alternated; median wall time, ratio to the first, peak memory\n")
for title, commands in cases:
    count = int(title.split()[0])
    times = {name: [] for name, _ in commands}
    peaks = {name: 0.0 for name, _ in commands}
    failed = set()
    for _ in range(rounds):
        for name, cmd in commands:
            elapsed, peak, code = run(cmd)
            times[name].append(elapsed)
            peaks[name] = max(peaks[name], peak)
            if code != 0:
                failed.add(name)
    base = statistics.median(times[commands[0][0]])
    print(title)
    print(f"  {'command':<24}{'median':>10}{'files/s':>9}{'this/first':>12}{'peak MiB':>10}")
    for name, _ in commands:
        med = statistics.median(times[name])
        note = "  (failed)" if name in failed else ""
        print(f"  {name:<24}{med:>9.2f}s{count / med:>9.0f}{med / base:>12.2f}{peaks[name]:>10.1f}{note}")
    print()
print("Decoded 1600x1200 24-bit bitmap: %.1f MiB" % (1600 * 1200 * 3 / 1048576.0))
