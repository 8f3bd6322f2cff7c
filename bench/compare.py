#!/usr/bin/env python3
"""Whole-program benchmark: korvane against the tools a user would otherwise reach for.

Builds its own fixtures (PATH trees of empty files, a copy of /usr/bin's regular files), then
runs each pair of commands alternately, several times, and prints the median wall time, the
peak memory (maximum resident set size) and the ratio korvane/peer for each case, as a
Markdown table. Output of every command goes to a regular file, as it would when redirected.
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ENV_BASE = {"LC_ALL": "C.UTF-8", "TZ": "UTC", "HOME": "/nonexistent"}


def make_tree(root, dirs, files_per_dir):
    """dirs directories of files_per_dir empty files each; returns the directory paths."""
    paths = []
    for d in range(dirs):
        path = os.path.join(root, f"d{d:03}")
        paths.append(path)
        if os.path.isdir(path) and len(os.listdir(path)) == files_per_dir:
            continue
        os.makedirs(path, exist_ok=True)
        for f in range(files_per_dir):
            # sizes vary so that sorting by size has work to do
            with open(os.path.join(path, f"file{f}"), "wb") as fh:
                if f % 7 == 0:
                    fh.write(b"x" * (f % 1000))
    return paths


def copy_binaries(root, limit_bytes):
    """Regular files of /usr/bin, copied (not linked), up to limit_bytes in all."""
    path = os.path.join(root, "bin")
    if os.path.isdir(path):
        return path
    os.makedirs(path)
    total = 0
    for name in sorted(os.listdir("/usr/bin")):
        src = os.path.join("/usr/bin", name)
        if os.path.islink(src) or not os.path.isfile(src):
            continue
        size = os.path.getsize(src)
        if total + size > limit_bytes:
            continue
        try:
            shutil.copyfile(src, os.path.join(path, name))
        except OSError:
            continue
        total += size
    return path


TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(cmd, env, out_path):
    """Wall seconds and peak memory in MiB of one run. The peak comes from /usr/bin/time when
    it is there: the rusage of a child forked from this interpreter would count the
    interpreter's own pages from before the exec."""
    mem_path = out_path + ".mem"
    full = [TIME, "-f", "%M", "-o", mem_path, *cmd] if TIME else cmd
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(full, env=env, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 2):
        raise RuntimeError(f"{cmd[:3]} failed with {code}")
    peak_kib = usage.ru_maxrss
    if TIME:
        with open(mem_path) as fh:
            peak_kib = int(fh.read().split()[-1])
    return elapsed, peak_kib / 1024.0


def measure(pair, env, runs, out_dir):
    """Runs both commands alternately; returns [(median seconds, peak MiB)] for each."""
    times = [[], []]
    peaks = [0.0, 0.0]
    for i in range(runs + 1):
        for k, cmd in enumerate(pair):
            t, mem = run_once(cmd, env, os.path.join(out_dir, f"out{k}"))
            if i > 0:  # the first round warms the caches
                times[k].append(t)
            peaks[k] = max(peaks[k], mem)
    return [(statistics.median(times[k]), peaks[k]) for k in range(2)]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--korvane", default="build/app/korvane")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "korvane-bench"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="smaller trees, fewer runs")
    args = parser.parse_args()

    korvane = os.path.abspath(args.korvane)
    os.makedirs(args.work, exist_ok=True)
    out_dir = tempfile.mkdtemp(prefix="out-", dir=args.work)
    scale = 10 if args.quick else 1

    main_dirs = make_tree(os.path.join(args.work, "tree50"), 50, 10000 // scale)
    main_path = ":".join(main_dirs)
    bins = copy_binaries(args.work, 400 * 1024 * 1024 // scale)

    # The peers run with PATH set to the searched tree, so they are named by absolute path.
    find, sort, sh = (shutil.which(t) for t in ("find", "sort", "sh"))
    find_names = [find, *main_dirs, "-maxdepth", "1", "!", "-type", "d", "-name"]
    find_long = [find, *main_dirs, "-maxdepth", "1", "!", "-type", "d", "-printf",
                 "%s %TY-%Tm-%Td %TH:%TM:%TS %p\n"]
    dirs_quoted = " ".join(main_dirs)
    cases = [
        ("names `*`", main_path, [korvane, "*"], find_names + ["*"]),
        ("names `file1*`", main_path, [korvane, "file1*"], find_names + ["file1*"]),
        ("long listing `-l '*'`", main_path, [korvane, "-l", "*"], find_long),
        ("sorted by name", main_path, [korvane, "-sb=name", "*"],
         [sh, "-c", f"{find} {dirs_quoted} -maxdepth 1 ! -type d | {sort}"]),
        ("sorted by size", main_path, [korvane, "-sb=size", "*"],
         [sh, "-c", f"{find} {dirs_quoted} -maxdepth 1 ! -type d -printf '%s %p\\n' | {sort} -n"]),
    ]
    files = sorted(os.path.join(bins, f) for f in os.listdir(bins))
    for opt, tool in (("--crc", "cksum"), ("--md5", "md5sum"), ("--sha1", "sha1sum"),
                      ("--sha2", "sha256sum")):
        cases.append((f"digest `{opt}`", bins, [korvane, opt, "*"], [shutil.which(tool), *files]))

    rows = []
    for title, path, ours, theirs in cases:
        env = dict(ENV_BASE, PATH=path)
        (t0, m0), (t1, m1) = measure([ours, theirs], env, args.runs, out_dir)
        # The pipe is escaped: a bare "|" would split the Markdown cell.
        rows.append((title, "find \\| sort" if theirs[0] == sh else os.path.basename(theirs[0]),
                     t0, t1, m0, m1))
        print(f"  {title}: {t0:.3f}s vs {t1:.3f}s", file=sys.stderr)

    growth = []
    for count in (10000, 100000, 1000000):
        n = count // scale
        dirs = make_tree(os.path.join(args.work, f"growth{n}"), max(1, n // 10000),
                         min(n, 10000))
        env = dict(ENV_BASE, PATH=":".join(dirs))
        (t0, m0), (t1, m1) = measure(
            [[korvane, "*"], [find, *dirs, "-maxdepth", "1", "!", "-type", "d", "-name", "*"]],
            env, args.runs, out_dir)
        growth.append((n, t0, t1, m0))
        print(f"  growth {n}: {t0:.3f}s", file=sys.stderr)

    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as fh:
            for line in fh:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    print(f"Machine: {cpu}, {os.cpu_count()} CPUs, {platform.system()} {platform.release()}; "
          f"{len(main_dirs)} directories of {10000 // scale} files; "
          f"{len(files)} binaries ({sum(os.path.getsize(f) for f in files) // 2**20} MiB); "
          f"median of {args.runs} alternating runs.\n")
    print("| case | peer | korvane s | peer s | ratio | korvane MiB | peer MiB |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for title, peer, t0, t1, m0, m1 in rows:
        print(f"| {title} | {peer} | {t0:.3f} | {t1:.3f} | {t0 / t1:.2f} | {m0:.1f} | {m1:.1f} |")
    print("\n| files | korvane s | µs per file | find s | korvane MiB |")
    print("|---:|---:|---:|---:|---:|")
    for n, t0, t1, m0 in growth:
        print(f"| {n} | {t0:.3f} | {t0 / n * 1e6:.2f} | {t1:.3f} | {m0:.1f} |")
    shutil.rmtree(out_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
