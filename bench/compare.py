#!/usr/bin/env python3
"""Whole-program benchmark: korvane against the tools a user would otherwise reach for, and
against limits of its own.

Builds its own fixtures (PATH trees of empty files, a copy of /usr/bin's regular files, a
directory of FIFOs, organ-pipe keys, trees on tmpfs), then runs each case's commands
alternately, several times: korvane on one thread (KORVANE_THREADS=1), korvane with automatic
workers, and the peers (find, fdfind, sort, the checksum tools) or the limits (bench_list_limit,
bench_digest_limit: the same work on every processor with nothing else). Prints the median wall
time, the peak memory (maximum resident set size) and the ratios korvane/peer as Markdown
tables, then each target with the figure of this run and whether it is met. The start-up cases
(korvane ls against which -a ls on the machine's own PATH, full listings of a PATH of about ten
real directories) are timed by hyperfine over many runs. Output of every command goes to a
regular file, as it would when redirected, except where a case says otherwise: a character
device such as /dev/null switches colours on.

Groups of cases (--only takes a comma-separated list of these or of the two aliases):
  large     the large listings and digests against find, fdfind, sort and the checksum tools
  startup   start-up: korvane ls against which -a ls, listings of about ten real directories
  errors    the error report over FIFOs
  growth    time per file from 10,000 to 1,000,000 files
  sort      organ-pipe keys: -sb=size, -sb=dw, -sb=name against find|sort and ls -f|sort
  terminal  '*' to /dev/null (the coloured path) against the same to a regular file
  pty       '*' and -l '*' to a pseudo-terminal read as fast as it can, against cat of the same
            bytes to one, with the same to a pipe beside them
  firstn    -lm=10 over 1,000,000 files, automatic against one thread, getdents64 counted
  listing   -l '*' against bench_list_limit, on the work directory's file system and on tmpfs
  digest    --sha2 '*' over 100,000 small files against bench_digest_limit, the same two places
  remote    20 directories x 100 files on latencyfs (tests/latencyfs: 300 µs in every call, no
            caching), with entry types and without: names, -l, --md5, a name against which -a,
            and a first-N cut whose later directories wait 2 s in every call; mounted and
            unmounted by the run (as root, /dev/fuse)
  masks     300 wildcard masks over 200,000 local names against one mask and find -name x 300
  huge      -l '*' and '*' at 500,000, 2,000,000 and 6,500,000 names of 39-byte paths against
            bench_list_limit, bytes of peak memory per name; not in the default run (it makes
            6,500,000 files, fewer where the file system has not the inodes, and removes them
            at the end unless --keep-huge)
  cliff     alias: sort, terminal, pty, firstn   limits    alias: listing, digest
  far       alias: remote, masks
"""

import argparse
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ENV_BASE = {"LC_ALL": "C.UTF-8", "TZ": "UTC", "HOME": "/nonexistent"}

GROUPS = ["large", "startup", "errors", "growth", "sort", "terminal", "pty", "firstn", "listing",
          "digest", "remote", "masks", "huge"]
# Groups the default run leaves out: they hold millions of inodes for minutes.
NOT_BY_DEFAULT = ["huge"]
ALIASES = {"cliff": ["sort", "terminal", "pty", "firstn"], "limits": ["listing", "digest"],
           "far": ["remote", "masks"]}


def make_tree(root, dirs, files_per_dir, content=None):
    """dirs directories of files_per_dir files each; returns the directory paths. content(f)
    gives the bytes of file f; by default most files are empty and every seventh holds up to
    999 bytes, so that sorting by size has work to do."""
    if content is None:
        content = lambda f: b"x" * (f % 1000) if f % 7 == 0 else b""
    paths = []
    for d in range(dirs):
        path = os.path.join(root, f"d{d:03}")
        paths.append(path)
        if os.path.isdir(path) and len(os.listdir(path)) == files_per_dir:
            continue
        os.makedirs(path, exist_ok=True)
        for f in range(files_per_dir):
            data = content(f)
            with open(os.path.join(path, f"file{f}"), "wb") as fh:
                if data:
                    fh.write(data)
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


class Seconds(float):
    """A median wall time; over is set when the command was stopped at the cap (the time is
    then the cap), runs says how many runs the median is of."""

    def __new__(cls, value, over=False, runs=1):
        obj = super().__new__(cls, value)
        obj.over, obj.runs = over, runs
        return obj


def run_once(cmd, env, out_path, mem_path, cap=None):
    """Wall seconds and peak memory in MiB of one run, or (None, 0) when the run was stopped
    after cap seconds. The peak comes from /usr/bin/time when it is there: the rusage of a
    child forked from this interpreter would count the interpreter's own pages from before the
    exec. out_path is a regular file, or a device such as /dev/null to write to."""
    full = [TIME, "-f", "%M", "-o", mem_path, *cmd] if TIME else cmd
    stopped = threading.Event()
    mode = "wb" if os.path.isfile(out_path) or not os.path.exists(out_path) else "ab"
    with open(out_path, mode) as out:
        start = time.perf_counter()
        # A session of its own, so that the cap stops the measured program with its timer.
        proc = subprocess.Popen(full, env=env, stdout=out, stderr=subprocess.DEVNULL,
                                start_new_session=True)

        def stop():
            stopped.set()
            os.killpg(proc.pid, signal.SIGKILL)

        timer = threading.Timer(cap, stop) if cap else None
        if timer:
            timer.start()
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        if timer:
            timer.cancel()
    if stopped.is_set():
        return None, 0.0
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 2):
        raise RuntimeError(f"{cmd[:3]} failed with {code}")
    peak_kib = usage.ru_maxrss
    if TIME:
        with open(mem_path) as fh:
            peak_kib = int(fh.read().split()[-1])
    return elapsed, peak_kib / 1024.0


# Set from the command line: a run stopped after CAP seconds is recorded as "> CAP s"; a
# command whose first run takes over ONCE_OVER seconds is not run again (its first run is its
# figure: the case would take minutes and the noise of one run is small against its time).
CAP = 60.0
ONCE_OVER = 8.0


def measure(commands, runs, out_dir):
    """Runs the commands alternately: (command, env) pairs, or (command, env, output) where
    output is a device to write to instead of a regular file. Returns [(median Seconds, peak
    MiB)] for each; the first round warms the caches and is left out, except for a command
    that took over ONCE_OVER seconds or was stopped at the cap, which runs only that once."""
    times = [[] for _ in commands]
    peaks = [0.0 for _ in commands]
    once = set()
    for i in range(runs + 1):
        for k, command in enumerate(commands):
            if k in once:
                continue
            cmd, env = command[0], command[1]
            out = command[2] if len(command) > 2 else os.path.join(out_dir, f"out{k}")
            t, mem = run_once(cmd, env, out, os.path.join(out_dir, f"mem{k}"), CAP)
            if t is None or (i == 0 and t > ONCE_OVER):
                times[k] = [t]
                once.add(k)
            elif i > 0:
                times[k].append(t)
            peaks[k] = max(peaks[k], mem)
    results = []
    for k in range(len(commands)):
        if times[k] == [None]:
            results.append((Seconds(CAP, over=True), peaks[k]))
        else:
            results.append((Seconds(statistics.median(times[k]), runs=len(times[k])), peaks[k]))
    return results


def run_on_pty(cmd, env):
    """Wall seconds of cmd with its standard output on a fresh raw pseudo-terminal that this
    process reads as fast as it can (64 KiB reads), and the bytes it read."""
    import pty
    import tty
    master, slave = pty.openpty()
    tty.setraw(slave)
    got = bytearray()
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=slave, stderr=subprocess.DEVNULL)
    os.close(slave)
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:  # EIO: the other side is closed
            break
        if not chunk:
            break
        got += chunk
    proc.wait()
    elapsed = time.perf_counter() - start
    os.close(master)
    if proc.returncode not in (0, 2):
        raise RuntimeError(f"{cmd[:3]} failed with {proc.returncode}")
    return elapsed, bytes(got)


def measure_pty(korvane_cmd, env, runs, out_dir):
    """Median seconds of korvane to a pseudo-terminal, of cat of the bytes korvane gave it to
    one, and of korvane to a pipe read as fast as possible, run alternately."""
    _, shown = run_on_pty(korvane_cmd, env)
    bytes_path = os.path.join(out_dir, "pty-bytes")
    with open(bytes_path, "wb") as fh:
        fh.write(shown)
    cat = [shutil.which("cat"), bytes_path]
    ours, peer, piped = [], [], []
    for _ in range(runs):
        ours.append(run_on_pty(korvane_cmd, env)[0])
        peer.append(run_on_pty(cat, env)[0])
        start = time.perf_counter()
        subprocess.run(korvane_cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        piped.append(time.perf_counter() - start)
    return (Seconds(statistics.median(ours), runs=runs),
            Seconds(statistics.median(peer), runs=runs),
            Seconds(statistics.median(piped), runs=runs), len(shown))


def threads_env(env, threads):
    """env with KORVANE_THREADS set to threads, or without it (automatic) for None."""
    env = {k: v for k, v in env.items() if k != "KORVANE_THREADS"}
    if threads is not None:
        env["KORVANE_THREADS"] = threads
    return env


def fmt_s(t, digits=3):
    """A time for a table: "> 60" for a capped run, "27.1¹" for a median of one run."""
    if getattr(t, "over", False):
        return f"> {t:.0f}"
    mark = "¹" if getattr(t, "runs", 2) == 1 else ""
    return f"{t:.{digits}f}{mark}"


def fmt_ratio(a, b):
    """a/b for a table; "> x" when a was capped."""
    text = f"{a / b:.2f}"
    return "> " + text if getattr(a, "over", False) else text

STARTUP_BLOCKS = 10
# Seconds a command may take in one block: a slow peer (fdfind starts in about 70 ms) runs
# fewer times, and never fewer than 10, instead of adding minutes to the run.
STARTUP_BLOCK_SECONDS = 1.0


def hyperfine(commands, runs, out_dir):
    """Median and standard deviation in ms of the block means of each (command line, env), from
    hyperfine without a shell (start-up costs a millisecond: a Python loop would measure
    itself). The commands take turns in blocks, in a rotating order, so that a machine whose
    speed drifts during the run weighs on all of them alike rather than on the one that ran in a
    slow stretch. A command slower than STARTUP_BLOCK_SECONDS per block in the first block runs
    fewer times in the others."""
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
            count = per_block
            if means[k]:
                count = max(10, min(per_block, int(STARTUP_BLOCK_SECONDS * 1000 / means[k][0])))
            # -i: find -L reports dangling links of the real directories with a status of 1.
            subprocess.run([tool, "-N", "-i", "--warmup", str(min(10, count // 2)), "--runs",
                            str(count),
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



def organ_key(position, count):
    """Rises, then falls: 0, 1, ..., count/2 - 1, count/2 - 1, ..., 1, 0 (each value twice)."""
    return position if position < count // 2 else count - 1 - position


ORGAN_TIME_BASE = 1_500_000_000  # seconds; one second per key step


def make_organ_keys(root, count):
    """A directory of count empty files whose sizes (by truncate: sparse, no blocks used) and
    write and access times (by utime) rise and then fall in the order the search finds them,
    the order in which the directory lists its entries; so the keys are given after listing."""
    path = os.path.join(root, f"organ-keys{count}")
    stamp = path + ".done"
    if os.path.exists(stamp):
        return path
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for i in range(count):
        os.close(os.open(os.path.join(path, f"k{i:07}"), os.O_CREAT | os.O_WRONLY, 0o644))
    for position, name in enumerate(os.listdir(path)):
        key = organ_key(position, count)
        file = os.path.join(path, name)
        os.truncate(file, key)
        stamp_time = (ORGAN_TIME_BASE + key) * 10**9
        os.utime(file, ns=(stamp_time, stamp_time))
    open(stamp, "w").close()
    return path


def make_organ_names(root, count):
    """A directory of count empty files whose names, in the order the directory lists them,
    rise and then fall in sort order: n0000000a, n0000001a, ..., n0000001b, n0000000b. The
    names fix the order in a hashed directory (ext4), so this needs a file system that lists in
    the order of creation or its reverse (tmpfs); returns None where neither holds."""
    path = os.path.join(root, f"organ-names{count}")
    stamp = path + ".done"
    if os.path.exists(stamp):
        return path
    wanted = [f"n{organ_key(p, count):07}{'a' if p < count // 2 else 'b'}" for p in range(count)]
    for order in (wanted, wanted[::-1]):
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        for name in order:
            os.close(os.open(os.path.join(path, name), os.O_CREAT | os.O_WRONLY, 0o644))
        if os.listdir(path) == wanted:
            open(stamp, "w").close()
            return path
    shutil.rmtree(path, ignore_errors=True)
    return None


def small_content(f):
    """1 to 4096 bytes: a small file of a system directory."""
    return bytes([65 + f % 26]) * (1 + (f * 2654435761) % 4096)


def strace_counts(cmd, env, out_dir, calls):
    """How many times each of calls was made by cmd and its threads, from strace -f -c; None
    when strace is not there."""
    tool = shutil.which("strace")
    if tool is None:
        return None
    report = os.path.join(out_dir, "strace.txt")
    with open(os.path.join(out_dir, "strace-out"), "wb") as out:
        subprocess.run([tool, "-f", "-c", "-o", report, "-e", "trace=" + ",".join(calls), *cmd],
                       env=env, stdout=out, stderr=subprocess.DEVNULL, check=False)
    counts = dict.fromkeys(calls, 0)
    with open(report) as fh:
        for line in fh:
            parts = line.split()
            if len(parts) >= 5 and parts[-1] in counts and parts[3].isdigit():
                counts[parts[-1]] = int(parts[3])
    return counts


def fs_type(path):
    """The file system type of path, as /proc/mounts names it (the longest mount prefix)."""
    best, kind = "", "unknown"
    real = os.path.realpath(path)
    try:
        with open("/proc/mounts") as fh:
            for line in fh:
                parts = line.split()
                mount = parts[1]
                if (real == mount or real.startswith(mount.rstrip("/") + "/")) and \
                        len(mount) >= len(best):
                    best, kind = mount, parts[2]
    except OSError:
        pass
    return kind


def build_limits(source_root, build_dir):
    """Builds the limit programs (bench/CMakeLists.txt, KORVANE_BENCH) in a build directory of
    their own; returns their paths."""
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", source_root, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                        "-DKORVANE_BENCH=ON", "-DKORVANE_TESTS=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "bench_list_limit",
                    "bench_digest_limit"], check=True, stdout=subprocess.DEVNULL)
    return (os.path.join(build_dir, "bench", "bench_list_limit"),
            os.path.join(build_dir, "bench", "bench_digest_limit"))


def build_latencyfs(source_root, build_dir):
    """Builds the latency file system (tests/latencyfs, needs libfuse3-dev from
    scripts/deps.sh) in the limit programs' build directory; returns its path."""
    build_limits(source_root, build_dir)
    subprocess.run(["cmake", "--build", build_dir, "--target", "latencyfs"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "tests", "latencyfs", "latencyfs")


class LatencyMount:
    """A latencyfs mount of source at mount_point for the time of a with block; options are
    latencyfs's own (--delay-us=, --no-types, --slow-prefix=, --slow-delay-us=)."""

    def __init__(self, tool, source, mount_point, options):
        self.tool, self.source, self.mount_point, self.options = tool, source, mount_point, options

    def __enter__(self):
        os.makedirs(self.mount_point, exist_ok=True)
        if os.path.ismount(self.mount_point):  # left by a run that was stopped
            self.unmount()
        # Without -f latencyfs returns once the file system is mounted.
        subprocess.run([self.tool, *self.options, self.source, self.mount_point], check=True)
        return self

    def unmount(self):
        if subprocess.run(["fusermount3", "-u", self.mount_point]).returncode != 0:
            subprocess.run(["fusermount3", "-u", "-z", self.mount_point])

    def __exit__(self, *exc):
        self.unmount()
        return False


def make_remote_tree(root, dirs, files_per_dir):
    """dirs directories r00, r01, ... of executable files tDD-FF (DD the directory, FF the
    file); every seventh file holds up to 999 bytes. Returns the directory names."""
    names = []
    for d in range(dirs):
        name = f"r{d:02}"
        names.append(name)
        path = os.path.join(root, name)
        if os.path.isdir(path) and len(os.listdir(path)) == files_per_dir:
            continue
        os.makedirs(path, exist_ok=True)
        for f in range(files_per_dir):
            file = os.path.join(path, f"t{d:02}-{f:02}")
            with open(file, "wb") as fh:
                if f % 7 == 0:
                    fh.write(b"x" * (f * 37 % 1000))
            os.chmod(file, 0o755)
    return names


def cpu_model():
    try:
        with open("/proc/cpuinfo") as fh:
            for line in fh:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def parse_groups(text):
    chosen = []
    for word in filter(None, (w.strip() for w in text.split(","))):
        names = ALIASES.get(word, [word])
        for name in names:
            if name not in GROUPS:
                sys.exit(f"unknown group {word!r}; groups: {', '.join(GROUPS)}; aliases: "
                         f"{', '.join(ALIASES)}")
            if name not in chosen:
                chosen.append(name)
    return chosen


def log(text):
    print(text, file=sys.stderr, flush=True)


def met(value, target):
    """"yes" when value is at most target; a capped time is not."""
    return "no" if getattr(value, "over", False) or value > target else "yes"


def main():
    global CAP, ONCE_OVER
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--korvane", default="build/app/korvane")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "korvane-bench"),
                        help="fixtures, kept between runs (default: %(default)s)")
    default_tmpfs = "/dev/shm/korvane-bench" if fs_type("/dev/shm") == "tmpfs" else None
    parser.add_argument("--tmpfs", default=default_tmpfs,
                        help="fixtures that must be on tmpfs, kept between runs "
                             "(default: %(default)s)")
    parser.add_argument("--clean-tmpfs", action="store_true",
                        help="remove the tmpfs fixtures at the end (they hold memory)")
    parser.add_argument("--limits-build", default=None,
                        help="build directory of the limit programs (default: build-bench in "
                             "the source tree)")
    parser.add_argument("--runs", type=int, default=None, help="runs per command (5; quick 3)")
    parser.add_argument("--startup-runs", type=int, default=1000)
    parser.add_argument("--cap", type=float, default=CAP,
                        help="seconds after which a run is stopped and recorded as '> CAP'")
    parser.add_argument("--once-over", type=float, default=ONCE_OVER,
                        help="a command whose first run takes longer is run only once")
    parser.add_argument("--quick", action="store_true",
                        help="trees a tenth of the size, fewer runs")
    parser.add_argument("--only", default=",".join(g for g in GROUPS if g not in NOT_BY_DEFAULT),
                        help="comma-separated groups or aliases to run (default: all but "
                             f"{', '.join(NOT_BY_DEFAULT)})")
    parser.add_argument("--keep-huge", action="store_true",
                        help="keep the huge group's tree for the next run")
    parser.add_argument("--markdown", help="also write the Markdown report to this file")
    args = parser.parse_args()
    CAP, ONCE_OVER = args.cap, args.once_over
    groups = parse_groups(args.only)

    if args.quick:  # trees of other sizes: kept apart from the full run's
        args.work = os.path.join(args.work, "quick")
        args.tmpfs = args.tmpfs and os.path.join(args.tmpfs, "quick")
    korvane = os.path.abspath(args.korvane)
    source_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args.limits_build = args.limits_build or os.path.join(source_root, "build-bench")
    os.makedirs(args.work, exist_ok=True)
    if args.tmpfs:
        os.makedirs(args.tmpfs, exist_ok=True)
    out_dir = tempfile.mkdtemp(prefix="out-", dir=args.work)
    scale = 10 if args.quick else 1
    runs = args.runs if args.runs is not None else (3 if args.quick else 5)
    startup_runs = max(20, args.startup_runs // scale)
    workers = len(os.sched_getaffinity(0))
    started = time.perf_counter()
    load_before = os.getloadavg()[0]

    find, sort, sh, fd, ls = (shutil.which(t) for t in ("find", "sort", "sh", "fdfind", "ls"))
    report = []  # Markdown lines
    facts = {}   # figures the target tables read
    notes = []

    def emit(*lines):
        report.extend(lines)

    fixtures = {}

    def main_tree():
        """50 directories of 10,000 files on the work directory's file system: 500,000 names."""
        if "main" not in fixtures:
            fixtures["main"] = make_tree(os.path.join(args.work, "tree50"), 50, 10000 // scale)
        return fixtures["main"]

    def growth_tree(n):
        return make_tree(os.path.join(args.work, f"growth{n}"), max(1, n // 10000),
                         min(n, 10000))

    work_fs = fs_type(args.work)

    # Each large case: korvane on one thread, korvane with automatic workers, then the peers.
    if "large" in groups:
        log("large cases")
        main_dirs = main_tree()
        main_path = ":".join(main_dirs)
        bins = copy_binaries(args.work, 400 * 1024 * 1024 // scale)
        if fd is None:
            sys.exit("fdfind is needed as a peer (bench/run.sh installs fd-find)")
        # The peers run with PATH set to the searched tree, so they are named by absolute path.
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
             [[sh, "-c",
               f"{find} {dirs_quoted} -maxdepth 1 ! -type d -printf '%s %p\\n' | {sort} -n"]]),
        ]
        files = sorted(os.path.join(bins, f) for f in os.listdir(bins))
        for opt, tool in (("--crc", "cksum"), ("--md5", "md5sum"), ("--sha1", "sha1sum"),
                          ("--sha2", "sha256sum")):
            cases.append((f"digest `{opt}`", bins, [opt, "*"], [[shutil.which(tool), *files]]))
        rows = []
        for title, path, ours, peers in cases:
            env = dict(ENV_BASE, PATH=path)
            commands = [([korvane, *ours], threads_env(env, "1")),
                        ([korvane, *ours], threads_env(env, None))]
            commands += [(peer, env) for peer in peers]
            results = measure(commands, runs, out_dir)
            (t1, m1), (ta, ma) = results[0], results[1]
            for peer, (tp, mp) in zip(peers, results[2:]):
                name = "find \\| sort" if peer[0] == sh else os.path.basename(peer[0])
                rows.append((title, name, t1, ta, tp, m1, ma, mp))
                facts[("large", title, name)] = (ta / tp, ma)
            log(f"  {title}: {t1:.3f}s / {ta:.3f}s vs " +
                ", ".join(f"{r[0]:.3f}s" for r in results[2:]))
        emit(f"### Large cases: {len(main_dirs)} directories of {10000 // scale} files; "
             f"{len(files)} binaries ({sum(os.path.getsize(f) for f in files) // 2**20} MiB)",
             "",
             "| case | peer | korvane s, 1 thread | korvane s, auto | peer s | ratio auto "
             "| ratio 1 thread | korvane MiB, 1 / auto | peer MiB |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|")
        for title, peer, t1, ta, tp, m1, ma, mp in rows:
            emit(f"| {title} | {peer} | {fmt_s(t1)} | {fmt_s(ta)} | {fmt_s(tp)} "
                 f"| {fmt_ratio(ta, tp)} | {fmt_ratio(t1, tp)} | {m1:.1f} / {ma:.1f} "
                 f"| {mp:.1f} |")
        emit("")

    # Start-up: the most common job, where does one command live, on this machine's own PATH,
    # and full listings of a PATH of about ten real directories.
    if "startup" in groups:
        log("start-up cases")
        machine_dirs = " ".join(d for d in MACHINE_PATH.split(":") if os.path.isdir(d))
        ten_dirs = [d for d in TEN_DIR_CANDIDATES if os.path.isdir(d)][:10]
        ten = " ".join(ten_dirs)
        printf = "'%s %TY-%Tm-%Td %TH:%TM:%TS %p\\n'"
        # find -L lists what korvane lists from real directories: links followed (also /bin
        # and /sbin where they are links to /usr), links to directories left out. Without -L
        # it would skip a linked directory and a link's status, and list about half the
        # entries.
        # (title, PATH, korvane arguments, [(peer, command line)])
        startup_cases = [
            ("`ls`, machine PATH", MACHINE_PATH, "ls",
             [("which -a", f"{shutil.which('which')} -a ls"),
              ("find -L", f"{find} -L {machine_dirs} -maxdepth 1 ! -type d -name ls")] +
             ([("fdfind", f"{fd} -uL --max-depth 1 --type f --glob ls {machine_dirs}")]
              if fd else [])),
            (f"`*`, {len(ten_dirs)} directories", ":".join(ten_dirs), "*",
             [("find -L", f"{find} -L {ten} -maxdepth 1 ! -type d")] +
             ([("fdfind", f"{fd} -uL --max-depth 1 --type f --glob * {ten}")] if fd else [])),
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
                facts[("startup", title, peer)] = (auto, mean, one)
            log(f"  start-up {title}: {one:.2f} / {auto:.2f} ms vs " +
                ", ".join(f"{r[0]:.2f} ms" for r in results[2:]))
        emit(f"### Start-up: hyperfine -N, {startup_runs} runs of each command in "
             f"{STARTUP_BLOCKS} blocks that take turns (a command over "
             f"{STARTUP_BLOCK_SECONDS:g} s per block runs fewer times, at least 10 a block); "
             "median ± σ of the block means; output to a file", "",
             "| case | peer | korvane ms, 1 thread | korvane ms, auto | peer ms | ratio auto "
             "| ratio 1 thread |",
             "|---|---|---:|---:|---:|---:|---:|")
        for title, peer, one, one_dev, auto, auto_dev, mean, dev in startup:
            emit(f"| {title} | {peer} | {one:.2f} ± {one_dev:.2f} | {auto:.2f} ± {auto_dev:.2f} "
                 f"| {mean:.2f} ± {dev:.2f} | {auto / mean:.2f} | {one / mean:.2f} |")
        emit("")

    # The error report: every FIFO's digest fails and is logged, reported or not.
    if "errors" in groups:
        log("error report")
        emit("### The error report", "", "| FIFOs | `--crc '*'` s | MiB | `--crc -err=0 '*'` s "
             "| MiB |", "|---:|---:|---:|---:|---:|")
        for count in (80000, 160000):
            n = count // scale
            path = make_fifos(args.work, n)
            env = dict(ENV_BASE, PATH=path)
            (t0, m0), (t1, m1) = measure([([korvane, "--crc", "*"], env),
                                          ([korvane, "--crc", "-err=0", "*"], env)],
                                         runs, out_dir)
            emit(f"| {n} | {fmt_s(t0)} | {m0:.1f} | {fmt_s(t1)} | {m1:.1f} |")
            log(f"  {n} FIFOs: {t0:.3f}s with the report, {t1:.3f}s without")
        emit("")

    if "growth" in groups:
        log("growth")
        emit("### Growth", "", "| files | korvane s | µs per file | find s | korvane MiB |",
             "|---:|---:|---:|---:|---:|")
        per_file = []
        for count in (10000, 100000, 1000000):
            n = count // scale
            dirs = growth_tree(n)
            env = dict(ENV_BASE, PATH=":".join(dirs))
            (t0, m0), (t1, m1) = measure(
                [([korvane, "*"], env),
                 ([find, *dirs, "-maxdepth", "1", "!", "-type", "d", "-name", "*"], env)],
                runs, out_dir)
            per_file.append(t0 / n * 1e6)
            emit(f"| {n} | {fmt_s(t0)} | {t0 / n * 1e6:.2f} | {fmt_s(t1)} | {m0:.1f} |")
            log(f"  growth {n}: {t0:.3f}s")
        facts["growth"] = per_file
        emit("")

    # The cliffs and the limits: each korvane command on one thread and automatic, beside its
    # peer or limit, in one table.
    cliff_rows = []  # (case, compared with, auto, one, other, target ratio)

    def cliff_case(key, title, other_name, ours, env, other, target, other_env=None):
        commands = [([korvane, *ours], threads_env(env, "1")),
                    ([korvane, *ours], threads_env(env, None)),
                    (other, other_env or env)]
        (t1, m1), (ta, ma), (tp, mp) = measure(commands, runs, out_dir)
        cliff_rows.append((title, other_name, ta, t1, tp, target, ma, m1))
        facts[key] = (ta, t1, tp, ma, m1)
        log(f"  {title}: {fmt_s(t1)} s / {fmt_s(ta)} s vs {fmt_s(tp)} s")

    if "sort" in groups:
        n = 200000 // scale
        log(f"organ-pipe sort cases ({n} files)")
        keys_dir = make_organ_keys(args.work, n)
        names_dir = make_organ_names(args.tmpfs, n) if args.tmpfs else None
        env = dict(ENV_BASE, PATH=keys_dir)
        find_printf = f"{find} {keys_dir} -maxdepth 1 ! -type d -printf"
        cliff_case("sort-size", f"`-sb=size '*'`, {n} organ-pipe sizes",
                   "`find -printf '%s %p\\n' \\| sort -n`", ["-sb=size", "*"], env,
                   [sh, "-c", f"{find_printf} '%s %p\\n' | {sort} -n"], 1.0)
        cliff_case("sort-dw", f"`-sb=dw '*'`, {n} organ-pipe write times",
                   "`find -printf '%T@ %p\\n' \\| sort -n`", ["-sb=dw", "*"], env,
                   [sh, "-c", f"{find_printf} '%T@ %p\\n' | {sort} -n"], 1.0)
        if names_dir:
            cliff_case("sort-name", f"`-sb=name '*'`, {n} organ-pipe names (tmpfs)",
                       "`ls -f \\| sort`", ["-sb=name", "*"], dict(ENV_BASE, PATH=names_dir),
                       [sh, "-c", f"{ls} -f {names_dir} | {sort}"], 1.0)
        else:
            notes.append("`-sb=name` on organ-pipe names not run: it needs a tmpfs (--tmpfs) "
                         "whose listing follows the order of creation.")

    if "terminal" in groups:
        log("terminal case")
        main_dirs = main_tree()
        env = dict(ENV_BASE, PATH=":".join(main_dirs))
        rows = []
        for threads in (None, "1"):
            results = measure([([korvane, "*"], threads_env(env, threads), "/dev/null"),
                               ([korvane, "*"], threads_env(env, threads))], runs, out_dir)
            rows.append(results)
        (da, _), (fa, fa_mem) = rows[0]
        (d1, _), (f1, _) = rows[1]
        names = len(main_dirs) * (10000 // scale)
        # the one-thread ratio compares one thread to one thread
        cliff_rows.append((f"`'*'`, {names} names, to `/dev/null` (character device)",
                           "the same to a regular file", da, d1, fa, 1.15, None, None, f1))
        facts["terminal"] = (da, fa, d1, f1)
        facts["memory-names"] = fa_mem
        log(f"  '*' to /dev/null {da:.3f}s, to a file {fa:.3f}s (one thread {d1:.3f} / {f1:.3f})")

    if "pty" in groups:
        log("pseudo-terminal cases")
        main_dirs = main_tree()
        env = dict(ENV_BASE, PATH=":".join(main_dirs))
        names = len(main_dirs) * (10000 // scale)
        for label, args_ in (("names", ["*"]), ("long", ["-l", "*"])):
            tk, tc, tp, size = measure_pty([korvane, *args_], env, max(runs, 7), out_dir)
            shown = " ".join(f"'{a}'" if a == "*" else a for a in args_)
            cliff_rows.append((f"`{shown}`, {names} names, to a pseudo-terminal read at once "
                               f"({size} bytes; to a pipe {fmt_s(tp)} s)",
                               "`cat` of the same bytes to one", tk, tk, tc, 1.2, None, None))
            facts[f"pty-{label}"] = (tk, tc, tp)
            log(f"  {shown}: pty {tk:.3f}s, cat {tc:.3f}s, pipe {tp:.3f}s")

    syscalls = []
    if "firstn" in groups:
        n = 1000000 // scale
        log(f"first-N case ({n} files)")
        dirs = growth_tree(n)
        env = dict(ENV_BASE, PATH=":".join(dirs))
        cmd = [korvane, "-lm=10", "*"]
        (t1, _), (ta, _) = measure([(cmd, threads_env(env, "1")), (cmd, threads_env(env, None))],
                                   runs, out_dir)
        cliff_rows.append((f"`-lm=10 '*'`, {n} files", "`KORVANE_THREADS=1`", ta, t1, t1, 1.1,
                           None, None, None))
        facts["firstn"] = (ta, t1)
        log(f"  -lm=10: auto {ta:.3f}s, one thread {t1:.3f}s")
        calls = ["getdents64", "openat", "clone", "clone3", "futex"]
        for label, threads in (("automatic", None), ("1 thread", "1")):
            counts = strace_counts(cmd, threads_env(env, threads), out_dir, calls)
            if counts:
                syscalls.append((f"`-lm=10 '*'`, {n} files", label, counts))

    if "listing" in groups:
        places = [(work_fs, main_tree())]
        if args.tmpfs:
            places.append(("tmpfs", make_tree(os.path.join(args.tmpfs, "tree50"), 50,
                                              10000 // scale)))
        list_limit, _ = build_limits(source_root, args.limits_build)
        for place, dirs in places:
            log(f"long listing against the limit ({place})")
            env = dict(ENV_BASE, PATH=":".join(dirs))
            names = len(dirs) * (10000 // scale)
            cliff_case(f"listing-{place}", f"`-l '*'`, {names} names, {place}",
                       f"`bench_list_limit` ({workers} threads)", ["-l", "*"], env,
                       [list_limit, *dirs], 1.3)
            if place == work_fs:
                facts["memory-long"] = facts[f"listing-{place}"][3]
                counts = strace_counts([korvane, "-l", "*"], env, out_dir,
                                       ["getdents64", "clone", "clone3", "futex"])
                if counts:
                    syscalls.append((f"`-l '*'`, {names} names, {place}", "automatic", counts))

    if "digest" in groups:
        n = 100000 // scale
        places = [(work_fs, "small files of 1–4096 bytes",
                   make_tree(os.path.join(args.work, f"small{n}"), 10, n // 10, small_content))]
        if args.tmpfs:
            places.append(("tmpfs", "empty files",
                           make_tree(os.path.join(args.tmpfs, f"empty{n}"), 10, n // 10,
                                     lambda f: b"")))
        _, digest_limit = build_limits(source_root, args.limits_build)
        for place, what, dirs in places:
            log(f"SHA-256 against the limit ({place})")
            env = dict(ENV_BASE, PATH=":".join(dirs))
            cliff_case(f"digest-{place}", f"`--sha2 '*'`, {n} {what}, {place}",
                       f"`bench_digest_limit` ({workers} threads)", ["--sha2", "*"], env,
                       [digest_limit, *dirs], 1.2)

    # Where the files are far: every call of the listing waits for latencyfs, and the cost is
    # the number of calls made one after another. Each case's commands alternate, and the rows
    # compare two of them.
    far_rows = []  # (case, a, b, a s, b s, target ratio or None)

    def far_case(title, commands, pairs):
        """commands: (label, command, env); pairs: (label a, label b, target) rows to report."""
        results = measure([(cmd, env) for _, cmd, env in commands], runs, out_dir)
        seconds = {label: t for (label, _, _), (t, _) in zip(commands, results)}
        for a, b, target in pairs:
            far_rows.append((title, a, b, seconds[a], seconds[b], target))
        log(f"  {title}: " + ", ".join(f"{label} {fmt_s(t)} s" for label, t in seconds.items()))

    if "remote" in groups:
        if os.geteuid() != 0 or not os.access("/dev/fuse", os.R_OK | os.W_OK):
            sys.exit("the remote cases mount a FUSE file system: run them as root with /dev/fuse")
        latencyfs = build_latencyfs(source_root, args.limits_build)
        source = os.path.join(args.work, "remote20")
        dirs = make_remote_tree(source, 20, 100)
        fast = ["--delay-us=300"]
        # Every call under /r... waits 2 s; the root answers as the other mounts do.
        hanging = ["--delay-us=300", "--slow-prefix=/r", "--slow-delay-us=2000000"]
        mounts = {name: os.path.join(args.work, f"mnt-{name}") for name in
                  ("untyped", "typed", "hanging")}
        log(f"remote cases: {len(dirs)} directories of 100 files on latencyfs (300 µs a call)")
        with LatencyMount(latencyfs, source, mounts["untyped"], fast + ["--no-types"]), \
                LatencyMount(latencyfs, source, mounts["typed"], fast), \
                LatencyMount(latencyfs, source, mounts["hanging"], hanging + ["--no-types"]):
            untyped = [os.path.join(mounts["untyped"], d) for d in dirs]
            typed = [os.path.join(mounts["typed"], d) for d in dirs]
            env_u = dict(ENV_BASE, PATH=":".join(untyped))
            env_t = dict(ENV_BASE, PATH=":".join(typed))
            one_u, auto_u = threads_env(env_u, "1"), threads_env(env_u, None)
            one_t, auto_t = threads_env(env_t, "1"), threads_env(env_t, None)
            far_case("`'*'`, entries without types",
                     [("auto", [korvane, "*"], auto_u), ("1 thread", [korvane, "*"], one_u),
                      ("find", [find, *untyped, "-maxdepth", "1", "-type", "f"], env_u)],
                     [("auto", "1 thread", 0.15), ("auto", "find", 0.2)])
            far_case("`'*'`, entries with types",
                     [("auto", [korvane, "*"], auto_t), ("1 thread", [korvane, "*"], one_t),
                      ("find", [find, *typed, "-maxdepth", "1", "-type", "f"], env_t)],
                     [("auto", "1 thread", 0.35), ("auto", "find", None)])
            far_case("`-l '*'`, entries without types",
                     [("-l, 1 thread", [korvane, "-l", "*"], one_u),
                      ("'*', 1 thread", [korvane, "*"], one_u),
                      ("-l, auto", [korvane, "-l", "*"], auto_u)],
                     [("-l, 1 thread", "'*', 1 thread", 1.15), ("-l, auto", "-l, 1 thread", 0.1)])
            # PATH is the searched directories: the peers are named by absolute path.
            xargs_md5 = [sh, "-c", f"{find} {' '.join(untyped)} -maxdepth 1 -type f -print0 | "
                                   f"{shutil.which('xargs')} -0 -P {workers} -n 10 "
                                   f"{shutil.which('md5sum')}"]
            far_case("`--md5 '*'`, entries without types",
                     [("auto", [korvane, "--md5", "*"], auto_u),
                      ("1 thread", [korvane, "--md5", "*"], one_u),
                      (f"xargs -P{workers} md5sum", xargs_md5, env_u)],
                     [("auto", "1 thread", 0.15), ("auto", f"xargs -P{workers} md5sum", None)])
            name = "t19-99"
            far_case(f"`korvane {name}` (in the last directory)",
                     [("auto", [korvane, name], auto_u), ("1 thread", [korvane, name], one_u),
                      ("which -a", [shutil.which("which"), "-a", name], env_u)],
                     [("auto", "which -a", 1.0), ("1 thread", "which -a", 1.0)])
            # The answer is in the first directory, on the local disk; the nine after it wait
            # 2 s in every call.
            cut_path = ":".join([os.path.join(source, dirs[0])] +
                                [os.path.join(mounts["hanging"], d) for d in dirs[1:10]])
            env_c = dict(ENV_BASE, PATH=cut_path)
            cut = [korvane, "-lm=f1", "t00-00*"]
            results = measure([(cut, threads_env(env_c, None)), (cut, threads_env(env_c, "1"))],
                              runs, out_dir)
            for label, (t, _) in zip(("auto", "1 thread"), results):
                far_rows.append(("`-lm=f1 't00-00*'`, later directories wait 2 s a call",
                                 label, "0.5 s", t, Seconds(0.5, runs=0), 1.0))  # a bound
            log("  cut: " + ", ".join(f"{fmt_s(t)} s" for t, _ in results))

    if "masks" in groups:
        n = 10000 // scale
        log(f"many masks: 300 masks over {20 * n} names")
        dirs = make_tree(os.path.join(args.work, "masks20"), 20, n)
        env = dict(ENV_BASE, PATH=":".join(dirs))
        # Each name ends in at most one of them: the outputs hold each match once, as find's.
        masks = [f"*{k:03}" for k in range(300)]
        tests = []
        for mask in masks:
            tests += (["-o"] if tests else []) + ["-name", mask]
        find_masks = [find, *dirs, "-maxdepth", "1", "!", "-type", "d", "(", *tests, ")"]
        far_case(f"300 masks `*000` … `*299`, {20 * n} local names",
                 [("auto", [korvane, *masks], threads_env(env, None)),
                  ("'*', auto", [korvane, "*"], threads_env(env, None)),
                  ("1 thread", [korvane, *masks], threads_env(env, "1")),
                  ("find", find_masks, env)],
                 [("auto", "'*', auto", 3.0), ("1 thread", "find", 0.5), ("auto", "find", 0.1)])

    if far_rows:
        emit("### Where the files are far", "",
             "latencyfs (tests/latencyfs): a read-only passthrough of the work directory that "
             "waits 300 µs in every call and lets the kernel cache nothing; 20 directories of "
             "100 files. The many masks are on the work directory's own file system. ratio = "
             "a / b; for the cut, a's seconds against 0.5 s.", "",
             "| case | a | b | a s | b s | ratio | target | met |",
             "|---|---|---|---:|---:|---:|---:|---|")
        for title, a, b, ta, tb, target in far_rows:
            goal = f"≤ {target:.2f}" if target is not None else "—"
            ok = met(Seconds(ta / tb, ta.over), target) if target is not None else "—"
            emit(f"| {title} | {a} | {b} | {fmt_s(ta)} | {fmt_s(tb)} | {fmt_ratio(ta, tb)} "
                 f"| {goal} | {ok} |")
        emit("")

    if "huge" in groups:
        huge_group(args, source_root, korvane, runs, out_dir, emit, facts, notes, workers)

    if cliff_rows:
        emit("### Cliffs and limits", "",
             "Each korvane command on one thread and automatic beside its peer or limit in the "
             "same run; ratio = korvane / the other (for `/dev/null`: to the device / to a file, "
             "each at its own thread setting; for `-lm=10`: automatic / one thread).", "",
             "| case | compared with | korvane s, auto | korvane s, 1 thread | other s "
             "| ratio auto | ratio 1 thread | target | met |",
             "|---|---|---:|---:|---:|---:|---:|---:|---|")
        for row in cliff_rows:
            title, other, ta, t1, tp, target = row[:6]
            tp1 = row[8] if len(row) > 8 else tp
            ratio1 = fmt_ratio(t1, tp1) if tp1 is not None else "—"
            emit(f"| {title} | {other} | {fmt_s(ta)} | {fmt_s(t1)} | {fmt_s(tp)} "
                 f"| {fmt_ratio(ta, tp)} | {ratio1} | ≤ {target:.2f} "
                 f"| {met(Seconds(ta / tp, ta.over), target)} |")
        emit("")
    if syscalls:
        emit("### System calls (strace -f -c, one run each)", "",
             "| case | threads | " + " | ".join(syscalls[0][2]) + " |",
             "|---|---|" + "---:|" * len(syscalls[0][2]))
        for title, label, counts in syscalls:
            emit(f"| {title} | {label} | " + " | ".join(
                str(counts.get(c, "")) for c in syscalls[0][2]) + " |")
        emit("")

    emit_targets(emit, facts, scale)
    emit_huge_targets(emit, facts)
    for note in notes:
        emit(f"- {note}")
    elapsed = time.perf_counter() - started
    header = [f"Machine: {cpu_model()}, {os.cpu_count()} CPUs ({workers} available to this "
              f"process), {platform.system()} {platform.release()}; work directory "
              f"{args.work} ({work_fs}), tmpfs fixtures {args.tmpfs or 'none'}; korvane "
              f"{korvane}; median of {runs} alternating runs after one warm-up round (¹: one "
              f"run, the command took over {ONCE_OVER:g} s; > {CAP:g}: stopped at the cap); "
              f"groups {', '.join(groups)}; {elapsed / 60:.1f} min in all; load average "
              f"{load_before:.1f} at the start, {os.getloadavg()[0]:.1f} at the end (other "
              "work on the machine weighs most on the automatic runs).", ""]
    text = "\n".join(header + report) + "\n"
    sys.stdout.write(text)
    if args.markdown:
        with open(args.markdown, "w") as fh:
            fh.write(text)
    shutil.rmtree(out_dir, ignore_errors=True)
    if args.clean_tmpfs and args.tmpfs:
        shutil.rmtree(args.tmpfs, ignore_errors=True)


def emit_targets(emit, facts, scale):
    """This round's targets and the earlier ones, each with this run's figure."""
    def ratio_row(key, case, target, today_fn=None):
        if key not in facts:
            return None
        ta, t1, tp = facts[key][:3]
        r = Seconds(ta / tp, ta.over)
        today = f"{fmt_ratio(ta, tp)}× ({fmt_s(ta, 2)} s vs {fmt_s(tp, 2)} s; 1 thread " \
                f"{fmt_ratio(t1, tp)}×)"
        return (case, today, f"≤ {target}×", met(r, target))

    rows = [
        ratio_row("sort-size", "`-sb=size '*'`, organ-pipe sizes, vs `find -printf \\| sort -n`",
                  1.0),
        ratio_row("sort-dw", "`-sb=dw '*'`, organ-pipe write times, vs `find \\| sort -n`", 1.0),
        ratio_row("sort-name", "`-sb=name`, organ-pipe names, vs `ls -f \\| sort`", 1.0),
    ]
    if "terminal" in facts:
        da, fa, d1, f1 = facts["terminal"]
        rows.append(("`'*'` to `/dev/null` vs to a regular file",
                     f"{fmt_ratio(da, fa)}× ({fmt_s(da)} vs {fmt_s(fa)} s; 1 thread "
                     f"{fmt_ratio(d1, f1)}×)", "≤ 1.15×", met(Seconds(da / fa, da.over), 1.15)))
    for label, shown in (("names", "`'*'`"), ("long", "`-l '*'`")):
        if f"pty-{label}" in facts:
            tk, tc, tp = facts[f"pty-{label}"]
            rows.append((f"{shown} to a pseudo-terminal vs `cat` of the same bytes to one",
                         f"{fmt_ratio(tk, tc)}× ({fmt_s(tk)} vs {fmt_s(tc)} s; to a pipe "
                         f"{fmt_s(tp)} s)", "≤ 1.2×", met(Seconds(tk / tc, tk.over), 1.2)))
    if "firstn" in facts:
        ta, t1 = facts["firstn"]
        rows.append(("`-lm=10 '*'`, automatic vs `KORVANE_THREADS=1`",
                     f"{fmt_ratio(ta, t1)}× ({fmt_s(ta)} vs {fmt_s(t1)} s)", "≤ 1.1×",
                     met(Seconds(ta / t1, ta.over), 1.1)))
    for key in sorted(k for k in facts if isinstance(k, str) and k.startswith("listing-")):
        rows.append(ratio_row(key, f"`-l '*'` vs readdir + `fstatat` limit ({key[8:]})", 1.3))
    for key in sorted(k for k in facts if isinstance(k, str) and k.startswith("digest-")):
        rows.append(ratio_row(key, f"`--sha2 '*'` vs open + read + SHA-256 limit ({key[7:]})",
                              1.2))
    ls_key = ("startup", "`ls`, machine PATH", "which -a")
    if ls_key in facts:
        auto, mean, one = facts[ls_key]
        rows.append(("`korvane ls` vs `which -a ls`",
                     f"{auto / mean:.2f}× ({auto:.2f} vs {mean:.2f} ms; 1 thread "
                     f"{one / mean:.2f}×)", "≤ 1.0×", met(auto / mean, 1.0)))
    names_mem = facts.get("memory-names", facts.get(("large", "names `*`", "find"), (0, None))[1])
    long_mem = facts.get("memory-long",
                         facts.get(("large", "long listing `-l '*'`", "find"), (0, None))[1])
    if names_mem is not None and long_mem is not None:
        rows.append((f"peak memory `'*'` / `-l '*'`, {500000 // scale} names, automatic",
                     f"{names_mem:.1f} / {long_mem:.1f} MiB", "≤ 30 / 40 MiB",
                     "yes" if names_mem <= 30 and long_mem <= 40 else
                     f"{'yes' if names_mem <= 30 else 'no'} / {'yes' if long_mem <= 40 else 'no'}"))
    rows = [r for r in rows if r]
    if rows:
        emit("### This round's targets", "", "| case | this run | target | met |",
             "|---|---|---|---|")
        emit(*(f"| {c} | {t} | {g} | {m} |" for c, t, g, m in rows))
        emit("")

    earlier = []
    for title, peer, target, label in (
            ("names `*`", "find", 0.3, "`'*'` ≤ 0.3 of find"),
            ("long listing `-l '*'`", "find", 0.15, "`-l '*'` ≤ 0.15 of `find -printf`"),
            ("sorted by name", "find \\| sort", 0.5, "`-sb=name` ≤ 0.5 of `find \\| sort`"),
            ("sorted by size", "find \\| sort", 0.3,
             "`-sb=size` ≤ 0.3 of `find -printf \\| sort -n`"),
            ("digest `--sha2`", "sha256sum", 0.08, "`--sha2` ≤ 0.08 of sha256sum"),
            ("digest `--sha1`", "sha1sum", 0.2, "`--sha1` ≤ 0.2 of sha1sum"),
            ("digest `--md5`", "md5sum", 0.35, "`--md5` ≤ 0.35 of md5sum"),
            ("digest `--crc`", "cksum", 0.35, "`--crc` ≤ 0.35 of cksum")):
        if ("large", title, peer) in facts:
            r = facts[("large", title, peer)][0]
            earlier.append((label, f"{r:.2f}", met(r, target)))
    for title, peer, limit_mib, label in (
            ("names `*`", "find", 40, "peak memory `'*'` ≤ 40 MiB at 500,000 names"),
            ("long listing `-l '*'`", "find", 50, "peak memory `-l '*'` ≤ 50 MiB")):
        if ("large", title, peer) in facts:
            mib = facts[("large", title, peer)][1]
            earlier.append((label, f"{mib:.1f} MiB (automatic)", met(mib, limit_mib)))
    if ls_key in facts:
        auto, mean, _ = facts[ls_key]
        earlier.append(("`korvane ls` ≤ 1.5× `which -a ls`", f"{auto / mean:.2f}×",
                        met(auto / mean, 1.5)))
    if "growth" in facts:
        per = facts["growth"]
        flat = all(b <= a * 1.3 for a, b in zip(per, per[1:]))
        earlier.append(("time per file flat from 10,000 to 1,000,000 files (within 1.3×)",
                        ", ".join(f"{p:.2f}" for p in per) + " µs", "yes" if flat else "no"))
    if earlier:
        emit("### Earlier targets", "", "| target | this run | met |", "|---|---|---|")
        emit(*(f"| {t} | {m} | {y} |" for t, m, y in earlier))
        emit("")


# The huge listings: directories of 10,000 empty files with sparse sizes, every path 39 bytes,
# on the work directory's file system (ext4 here: tmpfs would hold the inodes in memory).
HUGE_FILES_PER_DIR = 10000
HUGE_PATH_LENGTH = 39
HUGE_NAMES = (500000, 2000000, 6500000)
# Inodes and directory blocks left to the rest of the machine, as a share of what is free.
HUGE_SPARE = 0.1


def build_tree_maker(source_root, build_dir):
    """Builds bench_make_tree (bench/MakeTree.c) beside the limit programs; returns its path."""
    build_limits(source_root, build_dir)
    subprocess.run(["cmake", "--build", build_dir, "--target", "bench_make_tree"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bench", "bench_make_tree")


def huge_tree(maker, root, wanted_names):
    """The directories of a tree of wanted_names names under root, fewer where the file system
    cannot hold them (the count of inodes and the room for directory blocks, a share kept
    spare); returns (the directory paths, a note or None)."""
    stat = os.statvfs(os.path.dirname(root))
    made = sum(1 for e in os.listdir(root) if e.endswith(".done")) if os.path.isdir(root) else 0
    # about 32 bytes of directory block per entry of a 10-byte name
    free_inodes = stat.f_favail * (1 - HUGE_SPARE)
    free_entries = stat.f_bavail * stat.f_frsize * (1 - HUGE_SPARE) / 32
    fit = made + int(min(free_inodes, free_entries) // (HUGE_FILES_PER_DIR + 1))
    dirs = min(wanted_names // HUGE_FILES_PER_DIR, fit)
    note = None
    if dirs < wanted_names // HUGE_FILES_PER_DIR:
        note = (f"the huge tree scaled down to {dirs * HUGE_FILES_PER_DIR} names: the file system "
                f"of {root} has room for no more")
    subprocess.run([maker, root, str(dirs), str(HUGE_FILES_PER_DIR), str(HUGE_PATH_LENGTH)],
                   check=True)
    width = max(3, len(str(dirs - 1)))
    return [os.path.join(root, f"d{d:0{width}}") for d in range(dirs)], note


def huge_group(args, source_root, korvane, runs, out_dir, emit, facts, notes, workers):
    """-l '*' and '*' over the huge tree at each size, beside bench_list_limit in the same run:
    wall time, and peak memory per name from the kernel (/usr/bin/time's maximum resident set
    size)."""
    log("huge listings")
    maker = build_tree_maker(source_root, args.limits_build)
    list_limit, _ = build_limits(source_root, args.limits_build)
    root = os.path.join(args.work, "huge")
    dirs, note = huge_tree(maker, root, max(HUGE_NAMES))
    if note:
        notes.append(note)
    sizes = sorted({min(n, len(dirs) * HUGE_FILES_PER_DIR) for n in HUGE_NAMES})
    rows = []
    for names in sizes:
        chosen = dirs[:names // HUGE_FILES_PER_DIR]
        env = dict(ENV_BASE, PATH=":".join(chosen))
        commands = [([korvane, "-l", "*"], threads_env(env, None)), ([list_limit, *chosen], env)]
        if names == sizes[-1]:
            commands += [([korvane, "*"], threads_env(env, None)),
                         ([list_limit, "--names", *chosen], env)]
        results = measure(commands, runs, out_dir)
        (tl, ml), (tp, mp) = results[0], results[1]
        per_name = ml * 2**20 / names
        rows.append((f"`-l '*'`", names, tl, tp, ml, per_name))
        facts[("huge", "-l", names)] = (tl, tp, ml, per_name)
        log(f"  -l '*' {names}: {fmt_s(tl)} s vs {fmt_s(tp)} s, {ml:.1f} MiB, "
            f"{per_name:.0f} B/name")
        if len(results) > 2:
            (tn, mn), (tq, _) = results[2], results[3]
            rows.append((f"`'*'`", names, tn, tq, mn, mn * 2**20 / names))
            facts[("huge", "*", names)] = (tn, tq, mn, mn * 2**20 / names)
            log(f"  '*' {names}: {fmt_s(tn)} s vs {fmt_s(tq)} s, {mn:.1f} MiB")
    emit(f"### Huge listings: directories of {HUGE_FILES_PER_DIR} empty files with sparse sizes, "
         f"{HUGE_PATH_LENGTH}-byte paths, {fs_type(root)}, korvane automatic against "
         f"`bench_list_limit` ({workers} threads; `--names` for `'*'`)", "",
         "| case | names | korvane s | limit s | ratio | korvane MiB | bytes per name |",
         "|---|---:|---:|---:|---:|---:|---:|")
    for case, names, t, tp, mib, per in rows:
        emit(f"| {case} | {names} | {fmt_s(t)} | {fmt_s(tp)} | {fmt_ratio(t, tp)} | {mib:.1f} "
             f"| {per:.0f} |")
    emit("")
    if not args.keep_huge:
        log("  removing the huge tree")
        subprocess.run([maker, "-r", root, str(len(dirs)), str(HUGE_FILES_PER_DIR),
                        str(HUGE_PATH_LENGTH)], check=False)


def emit_huge_targets(emit, facts):
    """The huge listings' targets with this run's figures."""
    long_rows = sorted(k[2] for k in facts if isinstance(k, tuple) and k[:2] == ("huge", "-l"))
    if not long_rows:
        return
    rows = []
    pers = [facts[("huge", "-l", n)][3] for n in long_rows]
    # Flat: no size costs more a name than a smaller one (within 15%); a fixed part falls away.
    flat = max(pers) <= 80 and all(b <= a * 1.15 for a, b in zip(pers, pers[1:]))
    rows.append((f"`-l '*'` peak bytes per name, {long_rows[0]} to {long_rows[-1]} names",
                 ", ".join(f"{p:.0f}" for p in pers),
                 "≤ 80, none above a smaller size's (within 15%)", "yes" if flat else "no"))
    if 500000 in long_rows:
        mib = facts[("huge", "-l", 500000)][2]
        rows.append(("`-l '*'` peak memory, 500000 names", f"{mib:.1f} MiB", "≤ 40 MiB",
                     "yes" if mib <= 40 else "no"))
    for n in long_rows:
        t, tp = facts[("huge", "-l", n)][:2]
        rows.append((f"`-l '*'` vs readdir + `fstatat` limit, {n} names",
                     f"{fmt_ratio(t, tp)}× ({fmt_s(t, 2)} vs {fmt_s(tp, 2)} s)", "≤ 1.2×",
                     met(Seconds(t / tp, t.over), 1.2)))
    for key in sorted(k for k in facts if isinstance(k, tuple) and k[:2] == ("huge", "*")):
        t, tp, mib, per = facts[key]
        rows.append((f"`'*'` vs readdir limit, {key[2]} names",
                     f"{fmt_ratio(t, tp)}× ({fmt_s(t, 2)} vs {fmt_s(tp, 2)} s), {per:.0f} bytes "
                     "per name", "holds (0.85×, 52 bytes per name; met within the noise: ≤ 1.0×, "
                     "≤ 56 bytes)", "yes" if t / tp <= 1.0 and per <= 56 else "no"))
    emit("### The huge listings' targets", "", "| case | this run | target | met |",
         "|---|---|---|---|")
    emit(*(f"| {c} | {t} | {g} | {m} |" for c, t, g, m in rows))
    emit("")


if __name__ == "__main__":
    main()
