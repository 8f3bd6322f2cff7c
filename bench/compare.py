#!/usr/bin/env python3
"""Whole-program benchmark: korvane against the tools a user would otherwise reach for.

Builds its own fixtures (PATH trees of empty files, a copy of /usr/bin's regular files, a
directory of FIFOs), then runs each case's commands alternately, several times: korvane on one
thread (KORVANE_THREADS=1), korvane with automatic workers, and the peers (find, fdfind, the
checksum tools). Prints the median wall time, the peak memory (maximum resident set size) and
the ratios korvane/peer as Markdown tables. The start-up cases (korvane ls against which -a ls
on the machine's own PATH, full listings of a PATH of about ten real directories) are timed by
hyperfine over many runs. Output of every command goes to a regular file, as it would when
redirected: a character device such as /dev/null would switch colours on.
"""

import argparse
import json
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


def measure(commands, runs, out_dir):
    """Runs the (command, env) pairs alternately; returns [(median seconds, peak MiB)] for each."""
    times = [[] for _ in commands]
    peaks = [0.0 for _ in commands]
    for i in range(runs + 1):
        for k, (cmd, env) in enumerate(commands):
            t, mem = run_once(cmd, env, os.path.join(out_dir, f"out{k}"))
            if i > 0:  # the first round warms the caches
                times[k].append(t)
            peaks[k] = max(peaks[k], mem)
    return [(statistics.median(times[k]), peaks[k]) for k in range(len(commands))]


def threads_env(env, threads):
    """env with KORVANE_THREADS set to threads, or without it (automatic) for None."""
    env = {k: v for k, v in env.items() if k != "KORVANE_THREADS"}
    if threads is not None:
        env["KORVANE_THREADS"] = threads
    return env


STARTUP_BLOCKS = 10


def hyperfine(commands, runs, out_dir):
    """Median and standard deviation in ms of the block means of each (command line, env), from
    hyperfine without a shell (start-up costs a millisecond: a Python loop would measure
    itself). The commands take turns in blocks, in a rotating order, so that a machine whose
    speed drifts during the run weighs on all of them alike rather than on the one that ran in a
    slow stretch."""
    tool = shutil.which("hyperfine")
    if tool is None:
        sys.exit("hyperfine is needed for the start-up cases (bench/run.sh installs it)")
    report = os.path.join(out_dir, "hyperfine.json")
    per_block = max(10, runs // STARTUP_BLOCKS)
    means = [[] for _ in commands]
    for block in range(STARTUP_BLOCKS):
        order = list(range(len(commands)))
        shift = block % len(commands)
        for k in order[shift:] + order[:shift]:
            line, env = commands[k]
            # -i: find -L reports dangling links of the real directories with a status of 1.
            subprocess.run([tool, "-N", "-i", "--warmup", "10", "--runs", str(per_block),
                            "--style", "none", "--output", os.path.join(out_dir, "startup-out"),
                            "--export-json", report, "--", line],
                           env=env, check=True, stdout=subprocess.DEVNULL)
            with open(report) as fh:
                means[k].append(json.load(fh)["results"][0]["mean"] * 1000.0)
    return [(statistics.median(m), statistics.stdev(m)) for m in means]


def make_fifos(root, count):
    """A directory of count FIFOs: every digest of them fails and goes to the error report."""
    path = os.path.join(root, f"fifos{count}")
    if os.path.isdir(path) and len(os.listdir(path)) == count:
        return path
    os.makedirs(path, exist_ok=True)
    for i in range(count):
        name = os.path.join(path, f"p{i}")
        if not os.path.exists(name):
            os.mkfifo(name, 0o644)
    return path


MACHINE_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# Directories a PATH of about ten real directories is made of, where they exist.
TEN_DIR_CANDIDATES = MACHINE_PATH.split(":") + [
    "/usr/games", "/usr/local/games", "/usr/lib/git-core", "/usr/libexec", "/snap/bin",
    "/usr/lib/cargo/bin", "/opt/bin", "/usr/lib/jvm/default-java/bin"]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--korvane", default="build/app/korvane")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "korvane-bench"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--startup-runs", type=int, default=1000)
    parser.add_argument("--quick", action="store_true", help="smaller trees, fewer runs")
    args = parser.parse_args()

    korvane = os.path.abspath(args.korvane)
    os.makedirs(args.work, exist_ok=True)
    out_dir = tempfile.mkdtemp(prefix="out-", dir=args.work)
    scale = 10 if args.quick else 1
    startup_runs = max(20, args.startup_runs // scale)

    main_dirs = make_tree(os.path.join(args.work, "tree50"), 50, 10000 // scale)
    main_path = ":".join(main_dirs)
    bins = copy_binaries(args.work, 400 * 1024 * 1024 // scale)

    # The peers run with PATH set to the searched tree, so they are named by absolute path.
    find, sort, sh, fd = (shutil.which(t) for t in ("find", "sort", "sh", "fdfind"))
    if fd is None:
        sys.exit("fdfind is needed as a peer (bench/run.sh installs fd-find)")
    find_names = [find, *main_dirs, "-maxdepth", "1", "!", "-type", "d", "-name"]
    # fd: no ignore files or hidden-file rules, links followed as korvane follows them.
    fd_names = [fd, "-uL", "--max-depth", "1", "--type", "f", "--glob"]
    find_long = [find, *main_dirs, "-maxdepth", "1", "!", "-type", "d", "-printf",
                 "%s %TY-%Tm-%Td %TH:%TM:%TS %p\n"]
    dirs_quoted = " ".join(main_dirs)
    # (title, PATH, korvane arguments, peers)
    cases = [
        ("names `*`", main_path, ["*"], [find_names + ["*"], fd_names + ["*", *main_dirs]]),
        ("names `file1*`", main_path, ["file1*"],
         [find_names + ["file1*"], fd_names + ["file1*", *main_dirs]]),
        ("long listing `-l '*'`", main_path, ["-l", "*"], [find_long]),
        ("sorted by name", main_path, ["-sb=name", "*"],
         [[sh, "-c", f"{find} {dirs_quoted} -maxdepth 1 ! -type d | {sort}"]]),
        ("sorted by size", main_path, ["-sb=size", "*"],
         [[sh, "-c", f"{find} {dirs_quoted} -maxdepth 1 ! -type d -printf '%s %p\\n' | {sort} -n"]]),
    ]
    files = sorted(os.path.join(bins, f) for f in os.listdir(bins))
    for opt, tool in (("--crc", "cksum"), ("--md5", "md5sum"), ("--sha1", "sha1sum"),
                      ("--sha2", "sha256sum")):
        cases.append((f"digest `{opt}`", bins, [opt, "*"], [[shutil.which(tool), *files]]))

    # Each large case: korvane on one thread, korvane with automatic workers, then the peers.
    rows = []
    for title, path, ours, peers in cases:
        env = dict(ENV_BASE, PATH=path)
        commands = [([korvane, *ours], threads_env(env, "1")), ([korvane, *ours], threads_env(env, None))]
        commands += [(peer, env) for peer in peers]
        results = measure(commands, args.runs, out_dir)
        (t1, m1), (ta, ma) = results[0], results[1]
        for peer, (tp, mp) in zip(peers, results[2:]):
            name = "find \\| sort" if peer[0] == sh else os.path.basename(peer[0])
            rows.append((title, name, t1, ta, tp, m1, ma, mp))
        print(f"  {title}: {t1:.3f}s / {ta:.3f}s vs " +
              ", ".join(f"{r[0]:.3f}s" for r in results[2:]), file=sys.stderr)

    # Start-up: the most common job, where does one command live, on this machine's own PATH,
    # and full listings of a PATH of about ten real directories.
    machine_dirs = " ".join(d for d in MACHINE_PATH.split(":") if os.path.isdir(d))
    ten_dirs = [d for d in TEN_DIR_CANDIDATES if os.path.isdir(d)][:10]
    ten = " ".join(ten_dirs)
    printf = "'%s %TY-%Tm-%Td %TH:%TM:%TS %p\\n'"
    # find -L lists what korvane lists from real directories: links followed (also /bin and
    # /sbin where they are links to /usr), links to directories left out. Without -L it would
    # skip a linked directory and a link's status, and list about half the entries.
    # (title, PATH, korvane arguments, [(peer, command line)])
    startup_cases = [
        ("`ls`, machine PATH", MACHINE_PATH, "ls",
         [("which -a", f"{shutil.which('which')} -a ls"),
          ("find -L", f"{find} -L {machine_dirs} -maxdepth 1 ! -type d -name ls"),
          ("fdfind", f"{fd} -uL --max-depth 1 --type f --glob ls {machine_dirs}")]),
        (f"`*`, {len(ten_dirs)} directories", ":".join(ten_dirs), "*",
         [("find -L", f"{find} -L {ten} -maxdepth 1 ! -type d"),
          ("fdfind", f"{fd} -uL --max-depth 1 --type f --glob * {ten}")]),
        (f"`-l *`, {len(ten_dirs)} directories", ":".join(ten_dirs), "-l *",
         [("find -L -printf", f"{find} -L {ten} -maxdepth 1 ! -type d -printf {printf}")]),
    ]
    startup = []
    for title, path, ours, peers in startup_cases:
        env = dict(ENV_BASE, PATH=path)
        line = f"{korvane} {ours}"
        auto_env = threads_env(env, None)
        results = hyperfine([(line, threads_env(env, "1")), (line, auto_env),
                             *((p, auto_env) for _, p in peers)], startup_runs, out_dir)
        (one, one_dev), (auto, auto_dev) = results[0], results[1]
        for (peer, _), (mean, dev) in zip(peers, results[2:]):
            startup.append((title, peer, one, one_dev, auto, auto_dev, mean, dev))
        print(f"  start-up {title}: {one:.2f} / {auto:.2f} ms vs " +
              ", ".join(f"{r[0]:.2f} ms" for r in results[2:]), file=sys.stderr)

    # The error report: every FIFO's digest fails and is logged, reported or not.
    errors = []
    for count in (80000, 160000):
        n = count // scale
        path = make_fifos(args.work, n)
        env = dict(ENV_BASE, PATH=path)
        (t0, m0), (t1, m1) = measure([([korvane, "--crc", "*"], env),
                                      ([korvane, "--crc", "-err=0", "*"], env)],
                                     args.runs, out_dir)
        errors.append((n, t0, m0, t1, m1))
        print(f"  {n} FIFOs: {t0:.3f}s with the report, {t1:.3f}s without", file=sys.stderr)

    growth = []
    for count in (10000, 100000, 1000000):
        n = count // scale
        dirs = make_tree(os.path.join(args.work, f"growth{n}"), max(1, n // 10000),
                         min(n, 10000))
        env = dict(ENV_BASE, PATH=":".join(dirs))
        (t0, m0), (t1, m1) = measure(
            [([korvane, "*"], env),
             ([find, *dirs, "-maxdepth", "1", "!", "-type", "d", "-name", "*"], env)],
            args.runs, out_dir)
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
    print("| case | peer | korvane s, 1 thread | korvane s, auto | peer s | ratio auto "
          "| ratio 1 thread | korvane MiB, 1 / auto | peer MiB |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for title, peer, t1, ta, tp, m1, ma, mp in rows:
        print(f"| {title} | {peer} | {t1:.3f} | {ta:.3f} | {tp:.3f} | {ta / tp:.2f} "
              f"| {t1 / tp:.2f} | {m1:.1f} / {ma:.1f} | {mp:.1f} |")
    print(f"\nStart-up: hyperfine -N, {startup_runs} runs of each command in {STARTUP_BLOCKS} "
          "blocks that take turns; median ± σ of the block means; output to a file.\n")
    print("| case | peer | korvane ms, 1 thread | korvane ms, auto | peer ms | ratio auto "
          "| ratio 1 thread |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for title, peer, one, one_dev, auto, auto_dev, mean, dev in startup:
        print(f"| {title} | {peer} | {one:.2f} ± {one_dev:.2f} | {auto:.2f} ± {auto_dev:.2f} "
              f"| {mean:.2f} ± {dev:.2f} | {auto / mean:.2f} | {one / mean:.2f} |")
    print("\n| FIFOs | `--crc '*'` s | MiB | `--crc -err=0 '*'` s | MiB |")
    print("|---:|---:|---:|---:|---:|")
    for n, t0, m0, t1, m1 in errors:
        print(f"| {n} | {t0:.3f} | {m0:.1f} | {t1:.3f} | {m1:.1f} |")
    print("\n| files | korvane s | µs per file | find s | korvane MiB |")
    print("|---:|---:|---:|---:|---:|")
    for n, t0, t1, m0 in growth:
        print(f"| {n} | {t0:.3f} | {t0 / n * 1e6:.2f} | {t1:.3f} | {m0:.1f} |")
    shutil.rmtree(out_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
