#!/usr/bin/env python3
"""Times tarnwick on images beyond the whole-bitmap limit, side by side
with the codec's own decoder and with vips.

The inputs are made by bench/run.sh with vips, which streams: a blurred
noise tile repeated to 16384 x 16384 and 32768 x 32768 pixels. Prints, per
command, the median wall time, the ratio to tarnwick and the peak resident
memory. Usage: large_bench.py build work [rounds] [output folder]
"""
import os
import statistics
import subprocess
import sys
import time

build, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 1
out = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else os.path.join(work, "large_out")
os.makedirs(out, exist_ok=True)
tarnwick = os.path.join(build, "bin", "tarnwick")
big, huge = os.path.join(work, "large16k.jpg"), os.path.join(work, "large32k.jpg")
lanczos = ["--width=8192", "--height=8192", "--keep-aspect-ratio", "--resize-algorithm=lanczos"]

cases = [
    ("16384 x 16384 baseline (268 MP), no steps", [
        ("tarnwick", [tarnwick, "-q", "-i", big, "-o", out]),
        ("djpeg (decode only)", ["djpeg", "-outfile", "/dev/null", big]),
    ]),
    ("32768 x 32768 (1.07 GP), resize to 8192 wide, Lanczos", [
        ("tarnwick", [tarnwick, "-q", "-i", huge, "-o", out, *lanczos]),
        ("vips resize (.v)", ["vips", "resize", huge, os.path.join(out, "huge.v"), "0.25", "--kernel", "lanczos3"]),
    ]),
]


def run(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss / 1024.0, os.waitstatus_to_exitcode(status)


print(f"{rounds} round(s); median wall time, ratio to tarnwick, peak memory\n")
for title, commands in cases:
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
    base = statistics.median(times["tarnwick"])
    print(title)
    print(f"  {'command':<22}{'wall':>10}{'tarnwick/this':>15}{'peak MiB':>11}")
    for name, _ in commands:
        med = statistics.median(times[name])
        note = "  (failed)" if name in failed else ""
        print(f"  {name:<22}{med:>9.2f}s{base / med:>15.2f}{peaks[name]:>11.1f}{note}")
    print()
