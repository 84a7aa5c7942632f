#!/usr/bin/env python3
"""Times tarnwick against the tools people would use instead.

Every command of a case runs in turn, round after round, so that the
machine's drift touches all of them alike. Reports the median wall time,
the median CPU time (user + system, which other work on a shared machine
disturbs less), the ratio of each to tarnwick's and the peak resident
memory of each command.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The installed tree (a prefix) whose bin/tarnwick is timed.
prefix, work, rounds = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
tarnwick = os.path.join(prefix, "bin", "tarnwick")
bare = os.path.join(work, "bare_convert")
big, small = os.path.join(work, "big.jpg"), os.path.join(work, "small.jpg")
progressive = os.path.join(work, "progressive.jpg")
# A batch of one size in one process: six links to the 24 MP file.
batch = os.path.join(work, "batch")
os.makedirs(batch, exist_ok=True)
for i in range(6):
    copy = os.path.join(batch, "b%d.jpg" % i)
    if not os.path.exists(copy):
        os.link(big, copy)
batch_files = sorted(os.path.join(batch, name) for name in os.listdir(batch))
batch_out = os.path.join(work, "batch_out")
os.makedirs(batch_out, exist_ok=True)
out = os.path.join(work, "out")
os.makedirs(out, exist_ok=True)
# tarnwick brings every output to the disk before it names it, which
# djpeg does not: on a tmpfs only the work itself counts.
shm = tempfile.mkdtemp(prefix="tarnwick-bench-", dir="/dev/shm") if os.path.isdir("/dev/shm") else out
text = "Tarnwick benchmark %width%x%height%"


def tarnwick_cmd(src, *extra):
    return [tarnwick, "-q", "-i", src, "-o", out, *extra]


frame = ["--fr-solid-left=20", "--fr-solid-right=20", "--fr-solid-top=20", "--fr-solid-bottom=20",
         "--fr-solid-left-color=FF0000", "--fr-solid-right-color=FF0000",
         "--fr-solid-top-color=FF0000", "--fr-solid-bottom-color=FF0000"]
mark = ["--wm-text=" + text, "--wm-font-size=14", "--wm-text-antialiasing"]
resize = ["--width=1920", "--height=1920", "--keep-aspect-ratio", "--resize-algorithm=lanczos"]
gm_frame = ["-shave", "20x20", "-bordercolor", "red", "-border", "20"]
gm_mark = ["-font", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "-pointsize", "14", "-fill", "white", "-gravity", "SouthEast",
           "-draw", "text 10,10 'Tarnwick benchmark'"]

cases = [
    ("24 MP, no steps", [
        ("tarnwick", tarnwick_cmd(big)),
        ("djpeg (decode only)", ["djpeg", "-outfile", "/dev/null", big]),
        ("djpeg -targa", ["djpeg", "-targa", "-outfile", os.path.join(out, "djpeg.tga"), big]),
        ("gm convert", ["gm", "convert", big, os.path.join(out, "gm.tga")]),
        ("ImageMagick convert", ["convert", big, os.path.join(out, "im.tga")]),
        ("bare FreeImage", [bare, big, os.path.join(out, "bare.tga")]),
    ]),
    ("18 MP progressive, no steps", [
        ("tarnwick", tarnwick_cmd(progressive)),
        ("djpeg (decode only)", ["djpeg", "-outfile", "/dev/null", progressive]),
        ("djpeg -targa", ["djpeg", "-targa", "-outfile", os.path.join(out, "djpeg_p.tga"), progressive]),
        ("bare FreeImage", [bare, progressive, os.path.join(out, "bare_p.tga")]),
    ]),
    ("24 MP, resize 1920 Lanczos", [
        ("tarnwick", tarnwick_cmd(big, *resize, "--filename-mask=resized.tga")),
        ("vips resize (PPM)", ["vips", "resize", big, os.path.join(out, "vips.ppm"), "0.32"]),
        ("gm convert", ["gm", "convert", big, "-filter", "Lanczos", "-resize", "1920x",
                        os.path.join(out, "gm_resized.tga")]),
    ]),
    ("batch of six 24 MP files in one process", [
        ("tarnwick", [os.path.join(work, "batch_convert"), batch_out, "1", *batch_files]),
        ("without reuse", [os.path.join(work, "batch_convert"), batch_out, "0", *batch_files]),
    ]),
    ("256x256, no steps", [
        ("tarnwick", tarnwick_cmd(small)),
        ("tarnwick -v (start)", [tarnwick, "-v"]),
        ("djpeg -targa", ["djpeg", "-targa", "-outfile", os.path.join(out, "djpeg_s.tga"), small]),
        ("gm convert", ["gm", "convert", small, os.path.join(out, "gm_s.tga")]),
        ("ImageMagick convert", ["convert", small, os.path.join(out, "im_s.tga")]),
        ("bare FreeImage", [bare, small, os.path.join(out, "bare_s.tga")]),
    ]),
    ("256x256, no steps, outputs on a tmpfs", [
        ("tarnwick", [tarnwick, "-q", "-i", small, "-o", shm]),
        ("djpeg -targa", ["djpeg", "-targa", "-outfile", os.path.join(shm, "djpeg_s.tga"), small]),
    ]),
    ("24 MP, frame at full size (streamed)", [
        ("tarnwick", tarnwick_cmd(big, *frame, "--filename-mask=framed.tga")),
        ("gm convert", ["gm", "convert", big, *gm_frame, os.path.join(out, "gm_framed.tga")]),
    ]),
    ("24 MP, resize 1920 Lanczos + frame + text", [
        ("tarnwick", tarnwick_cmd(big, *resize, *frame, *mark, "--filename-mask=steps_small.tga")),
        ("gm convert", ["gm", "convert", big, "-filter", "Lanczos", "-resize", "1920x1920", *gm_frame, *gm_mark,
                        os.path.join(out, "gm_steps_small.tga")]),
    ]),
    ("24 MP, frame + text at full size", [
        ("tarnwick", tarnwick_cmd(big, *frame, *mark, "--filename-mask=steps_full.tga")),
        ("gm convert", ["gm", "convert", big, *gm_frame, *gm_mark, os.path.join(out, "gm_steps_full.tga")]),
    ]),
]
# Images beyond the whole-bitmap limit (made by run.sh with vips), one
# round each: they take seconds to tens of seconds.
huge16, huge32 = os.path.join(work, "large16k.jpg"), os.path.join(work, "large32k.jpg")
large_out = os.environ.get("BENCH_OUT", out)
if os.path.exists(huge32):
    cases += [
        ("16384 x 16384 baseline (268 MP), no steps", [
            ("tarnwick", [tarnwick, "-q", "-i", huge16, "-o", large_out]),
            ("djpeg (decode only)", ["djpeg", "-outfile", "/dev/null", huge16]),
        ], 1),
        ("32768 x 32768 (1.07 GP), resize to 8192 wide, Lanczos", [
            ("tarnwick", [tarnwick, "-q", "-i", huge32, "-o", large_out, "--width=8192", "--height=8192",
                          "--keep-aspect-ratio", "--resize-algorithm=lanczos"]),
            ("vips resize (.v)", ["vips", "resize", huge32, os.path.join(large_out, "huge.v"), "0.25",
                                  "--kernel", "lanczos3"]),
        ], 1),
    ]


def run(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, proc.returncode


print(f"{rounds} rounds, commands alternated; median wall time, ratio to tarnwick, peak memory\n")
for title, commands, *case_rounds in cases:
    times = {name: [] for name, _ in commands}
    cpus = {name: [] for name, _ in commands}
    peaks = {name: 0.0 for name, _ in commands}
    failed = set()
    for _ in range(case_rounds[0] if case_rounds else rounds):
        for name, cmd in commands:
            elapsed, cpu, peak, code = run(cmd)
            times[name].append(elapsed)
            cpus[name].append(cpu)
            peaks[name] = max(peaks[name], peak)
            if code != 0:
                failed.add(name)
    base = statistics.median(times["tarnwick"])
    base_cpu = statistics.median(cpus["tarnwick"])
    print(title)
    print(f"  {'command':<22}{'wall':>10}{'tarnwick/this':>15}{'cpu':>10}{'tarnwick/this':>15}{'peak MiB':>11}")
    for name, _ in commands:
        med = statistics.median(times[name])
        cpu = statistics.median(cpus[name])
        note = "  (failed)" if name in failed else ""
        print(f"  {name:<22}{med * 1000:>8.1f}ms{base / med:>15.2f}{cpu * 1000:>8.1f}ms{base_cpu / max(cpu, 1e-6):>15.2f}"
              f"{peaks[name]:>11.1f}{note}")
    print()
print("Decoded 24 MP 24-bit bitmap: %.1f MiB" % (6000 * 4000 * 3 / 1048576.0))
if shm != out:
    shutil.rmtree(shm)
