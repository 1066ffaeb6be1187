#!/usr/bin/env python3
"""Times rux against its peers on the corpus of make_corpus.py, checks rux's
output against a reference, and prints one table.

Every timed command runs on a fresh copy of a corpus file made outside the
timing, in a scratch directory, round by round: each round runs every
command once on every file, in an order rotated from round to round, so
that a noisy spell of the shared machine hits all commands alike. Medians
are quoted.

Exit status: 0 when rux's output matches the reference (the speed targets
are reported, not enforced), 1 when it differs, 2 when the comparison cannot
be made (the corpus is not the one the reference was made from, or a tool
failed).
"""

import argparse
import hashlib
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS_ORDER = ("corpus16-lf.txt", "corpus16-crlf.txt", "corpus128-lf.txt", "corpus128-crlf.txt")
NKF = ["nkf", "-S", "-s", "-x", "-m0", "-Lw", "-F78-0"]
FOLD = ["fold", "-b", "-w", "78"]
UNIX2DOS = ["unix2dos", "-f"]  # -f: without it, a 0x1A or NUL ends the output early
MANY_SOURCE = "corpus128-lf.txt"  # the many-files row cuts its files from this one
MANY_PIECE = 4096
MANY_NKF = ["nkf", "-s", "-Lw", "--overwrite"]
# nkf's own folding with its kinsoku: it hangs a mark past the width instead.
NKF_KINSOKU = ["nkf", "-S", "-s", "-x", "-m0", "-f78-2"]
RUX_LABEL = "rux FILE"
RUX_K_LABEL = "rux -K FILE"
# Standard input to standard output, written to a file like the peers'.
RUX_FILTER_LABEL = "rux - < FILE > out"
RUX_LABELS = (RUX_LABEL, RUX_K_LABEL, RUX_FILTER_LABEL)

# The codes that may not begin a line, as rux -K keeps them: a line that
# begins with one of them reads as broken typesetting.
MAY_NOT_BEGIN = re.compile(
    rb"^(?:\x81[\x41-\x4b\x52-\x55\x58\x5b\x66\x68\x6a\x6c\x6e\x70\x72\x74\x76\x78\x7a]"
    rb"|\x82[\x9f\xa1\xa3\xa5\xa7\xc1\xe1\xe3\xe5\xec]"
    rb"|\x83[\x40\x42\x44\x46\x48\x62\x83\x85\x87\x8e\x95\x96]"
    rb"|[\xa1\xa3-\xa5\xa7-\xb0\xde\xdf)\]},.!?:;])",
    re.MULTILINE)


def fail(message):
    print(f"measure: {message}", file=sys.stderr)
    sys.exit(2)


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(MIB)
            if not block:
                break
            h.update(block)
    return h.hexdigest()


def clear_dir(path):
    for name in os.listdir(path):
        os.unlink(os.path.join(path, name))


def pick_scratch(requested, corpus_dir):
    """A scratch directory on tmpfs when there is room for a few copies of
    the largest file (no disk writeback to add noise), else under the
    benchmark's work directory."""
    if requested:
        os.makedirs(requested, exist_ok=True)
        return tempfile.mkdtemp(prefix="rux-bench-", dir=requested)
    largest = max(os.path.getsize(os.path.join(corpus_dir, n)) for n in CORPUS_ORDER)
    if os.path.isdir("/dev/shm"):
        st = os.statvfs("/dev/shm")
        if st.f_bavail * st.f_frsize > 4 * largest:
            return tempfile.mkdtemp(prefix="rux-bench-", dir="/dev/shm")
    base = os.path.join(HERE, "work", "tmp")
    os.makedirs(base, exist_ok=True)
    return tempfile.mkdtemp(prefix="rux-bench-", dir=base)


# ---------------------------------------------------------------- commands


def wait_ok(proc, what):
    if proc.wait() != 0:
        fail(f"{what} exited with status {proc.returncode}")


def run_rux(rux, scratch, name, options=()):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen([rux, *options, name], cwd=scratch, stdin=subprocess.DEVNULL,
                                stdout=null, stderr=null)
        wait_ok(proc, "rux")
        return time.perf_counter() - start


def run_filter(argv_list, scratch, name):
    """Times `a < f | b | ... > out` without a shell."""
    with open(os.path.join(scratch, name), "rb") as src, \
            open(os.path.join(scratch, "out"), "wb") as out, \
            open(os.devnull, "wb") as null:
        start = time.perf_counter()
        procs = []
        stdin = src
        for i, argv in enumerate(argv_list):
            last = i == len(argv_list) - 1
            proc = subprocess.Popen(argv, stdin=stdin,
                                    stdout=out if last else subprocess.PIPE, stderr=null)
            if procs:
                procs[-1].stdout.close()  # the next one owns the pipe now
            procs.append(proc)
            stdin = proc.stdout
        for proc, argv in zip(procs, argv_list):
            wait_ok(proc, argv[0])
        return time.perf_counter() - start


def run_dd(scratch, name):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(["dd", "bs=64k", f"if={name}", "of=out"], cwd=scratch,
                                stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        wait_ok(proc, "dd")
        return time.perf_counter() - start


def commands(rux):
    """(label, runner) for each timed command; rux comes first, then rux -K,
    rux as a filter, then the peers."""
    return [
        (RUX_LABEL, lambda d, n: run_rux(rux, d, n)),
        (RUX_K_LABEL, lambda d, n: run_rux(rux, d, n, ["-K"])),
        (RUX_FILTER_LABEL, lambda d, n: run_filter([[rux, "-"]], d, n)),
        (" ".join(NKF), lambda d, n: run_filter([NKF], d, n)),
        (" ".join(FOLD) + " | " + " ".join(UNIX2DOS), lambda d, n: run_filter([FOLD, UNIX2DOS], d, n)),
        ("cat -s", lambda d, n: run_filter([["cat", "-s"]], d, n)),
        ("dd bs=64k", run_dd),
    ]


# ---------------------------------------------------------------- UTF-8 input

UTF8_CORPUS = ["corpus16-lf.txt", "corpus128-lf.txt"]
UTF8_TARGET_MIBS = 200.0


def utf8_name(name):
    return name.replace(".txt", ".utf8.txt")


def make_utf8_corpus(corpus_dir):
    """The LF files of the corpus in UTF-8, as iconv writes them, made once
    beside the corpus."""
    for name in UTF8_CORPUS:
        target = os.path.join(corpus_dir, utf8_name(name))
        if os.path.exists(target):
            continue
        with open(os.path.join(corpus_dir, name), "rb") as src, open(target + ".part", "wb") as out:
            subprocess.run(["iconv", "-f", "CP932", "-t", "UTF-8"], stdin=src, stdout=out,
                           check=True)
        os.replace(target + ".part", target)


def utf8_commands(rux):
    """(label, runner) for the UTF-8 rows: rux -U in place and as a filter,
    then the chain a user would otherwise build, and nkf converting alone."""
    iconv = ["iconv", "-f", "UTF-8", "-t", "CP932"]
    return [
        ("rux -U FILE", lambda d, n: run_rux(rux, d, n, ["-U"])),
        ("rux -U - < FILE > out", lambda d, n: run_filter([[rux, "-U", "-"]], d, n)),
        ("iconv -f UTF-8 -t CP932 | rux -", lambda d, n: run_filter([iconv, [rux, "-"]], d, n)),
        ("nkf -s", lambda d, n: run_filter([["nkf", "-s"]], d, n)),
    ]


def utf8_output_matches(rux, corpus_dir, scratch, name):
    """True when rux -U in place leaves what iconv | rux - writes."""
    clear_dir(scratch)
    shutil.copyfile(os.path.join(corpus_dir, name), os.path.join(scratch, name))
    run_rux(rux, scratch, name, ["-U"])
    in_place = sha256_file(os.path.join(scratch, name))
    clear_dir(scratch)
    shutil.copyfile(os.path.join(corpus_dir, name), os.path.join(scratch, name))
    run_filter([["iconv", "-f", "UTF-8", "-t", "CP932"], [rux, "-"]], scratch, name)
    chained = sha256_file(os.path.join(scratch, "out"))
    clear_dir(scratch)
    return in_place == chained


def run_utf8_rows(rux, corpus_dir, scratch, rounds):
    """Times the UTF-8 rows, interleaved round by round as the others are,
    and prints them with the speed of rux -U in MiB of UTF-8 input a
    second."""
    make_utf8_corpus(corpus_dir)
    names = [utf8_name(n) for n in UTF8_CORPUS]
    cmds = utf8_commands(rux)
    times = {label: {n: [] for n in names} for label, _ in cmds}
    for r in range(rounds):
        for n in names:
            for label, runner in cmds[r % len(cmds):] + cmds[:r % len(cmds)]:
                clear_dir(scratch)
                shutil.copyfile(os.path.join(corpus_dir, n), os.path.join(scratch, n))
                times[label][n].append(runner(scratch, n))
                clear_dir(scratch)
    sizes = {n: os.path.getsize(os.path.join(corpus_dir, n)) for n in names}
    print()
    print("UTF-8 input: the LF files in UTF-8; median seconds (MiB of UTF-8 input a second)")
    header = "command".ljust(36) + "".join(f"{n:>26}" for n in names)
    print(header)
    for label, _ in cmds:
        row = label.ljust(36)
        for n in names:
            t = statistics.median(times[label][n])
            row += f"{t:>13.3f} ({sizes[n] / MIB / t:>8.1f})".rjust(26)
        print(row)
    big = names[-1]
    speed = sizes[big] / MIB / statistics.median(times["rux -U FILE"][big])
    chain = statistics.median(times["rux -U FILE"][big]) / statistics.median(
        times["iconv -f UTF-8 -t CP932 | rux -"][big])
    matches = all(utf8_output_matches(rux, corpus_dir, scratch, n) for n in names)
    print(f"  rux -U / (iconv | rux -) on {big}: {chain:.3f}")
    print(f"  UTF8  rux -U    = {speed:7.1f} MiB/s (>= {UTF8_TARGET_MIBS:.0f})   "
          f"{verdict(speed >= UTF8_TARGET_MIBS)}")
    print(f"  UTF8  output    = {'MATCH' if matches else 'DIFFER'} "
          f"(rux -U leaves what iconv | rux - writes)")
    return matches


# ---------------------------------------------------------------- many files


def is_lead_byte(byte):
    return 0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC


def make_pieces(corpus_dir, count):
    """`count` pieces of about 4 KiB, one after the other from the start of
    MANY_SOURCE. A piece ends at a line end when one lies within 1 KiB past
    4 KiB, else at the first character boundary from 4 KiB on, so no piece
    begins or ends inside a double-byte character."""
    with open(os.path.join(corpus_dir, MANY_SOURCE), "rb") as f:
        data = f.read(count * (MANY_PIECE + 1024))
    pieces = []
    at = 0
    while len(pieces) < count:
        end = at + MANY_PIECE
        if end >= len(data):
            fail(f"{MANY_SOURCE} is too short for {count} pieces")
        line_end = data.find(b"\n", end, end + 1024)
        if line_end >= 0:
            end = line_end + 1
        else:
            i = at
            while i < end:
                i += 2 if is_lead_byte(data[i]) else 1
            end = i
        pieces.append(data[at:end])
        at = end
    return pieces


def piece_names(count):
    return [f"f{i:05d}.txt" for i in range(count)]


def lay_out_pieces(scratch, pieces):
    clear_dir(scratch)
    for name, piece in zip(piece_names(len(pieces)), pieces):
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(piece)


def run_on_all(argv, scratch, count):
    """Times one process of `argv` followed by every piece's name.  What
    laying the pieces out left unwritten is written first, outside the
    timing, so that no run pays for it."""
    os.sync()
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(argv + piece_names(count), cwd=scratch,
                                stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        wait_ok(proc, argv[0])
        return time.perf_counter() - start


STRACE_ROW = re.compile(r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)\s*$")


def count_system_calls(argv, scratch, pieces, side):
    """The system calls one process of `argv` makes on every piece, by kind
    and per file (strace -f -c; the process's own start counts in too)."""
    lay_out_pieces(scratch, pieces)
    out_file = os.path.join(side, "strace")
    with open(os.devnull, "wb") as null:
        subprocess.run(["strace", "-f", "-c", "-o", out_file] + argv + piece_names(len(pieces)),
                       cwd=scratch, stdin=subprocess.DEVNULL, stdout=null, stderr=null)
    calls = {}
    with open(out_file) as f:
        for line in f:
            match = STRACE_ROW.match(line)
            if match and match.group(2) != "total":
                calls[match.group(2)] = int(match.group(1)) / len(pieces)
    os.unlink(out_file)
    clear_dir(scratch)
    return calls


MANY_RUX_B = "rux -B FILES"
MANY_RUX = "rux FILES"
MANY_UNIX2DOS = "unix2dos FILES"
MANY_NKF_LABEL = " ".join(MANY_NKF) + " FILES"
MANY_SYSCALL_FILES = 1000  # files of the system-call count
MANY_PLACES = ("tmpfs", "ext4")


def many_commands(rux):
    """(label, argv) for each command of the many-files row: rux without and
    with backups, then the peers."""
    return [
        (MANY_RUX_B, [rux, "-B"]),
        (MANY_RUX, [rux]),
        (MANY_UNIX2DOS, ["unix2dos"]),
        (MANY_NKF_LABEL, MANY_NKF),
    ]


def file_system_of(path):
    """The type and source of the file system that holds `path`, from the
    longest mount point above it."""
    path = os.path.realpath(path)
    best = ("", "?", "?")
    with open("/proc/self/mounts") as f:
        for line in f:
            source, point, kind = line.split()[:3]
            point = point.replace("\\040", " ")
            inside = path == point or path.startswith(point.rstrip("/") + "/")
            if inside and len(point) > len(best[0]):
                best = (point, kind, source)
    return best[1], best[2]


class Ext4Disk:
    """An ext4 file system made in a file under bench/work (on the disk the
    repository lies on, so that its flushes reach a disk) and mounted there
    for the many-files rows: fsync costs there what it costs on a disk.
    Only root may mount it; otherwise `reason` says why there is none."""

    def __init__(self, count):
        self.image = os.path.join(HERE, "work", "ext4.img")
        self.mount_point = os.path.join(HERE, "work", "ext4")
        self.path = None
        self.reason = None
        if os.geteuid() != 0:
            self.reason = "mounting a file system needs root"
            return
        for tool in ("mkfs.ext4", "mount", "umount"):
            if shutil.which(tool) is None:
                self.reason = f"{tool} is not installed"
                return
        os.makedirs(self.mount_point, exist_ok=True)
        if os.path.ismount(self.mount_point):
            subprocess.run(["umount", self.mount_point], check=False)
        # Room for every file, its backup and its work file, an inode for
        # each; the tables are written now, not by a thread during the timing.
        size = max(256 * MIB, count * 48 * 1024)
        with open(self.image, "wb") as f:
            f.truncate(size)
        made = subprocess.run(["mkfs.ext4", "-q", "-F", "-i", "4096", "-E",
                               "lazy_itable_init=0,lazy_journal_init=0", self.image],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if made.returncode != 0:
            self.reason = f"mkfs.ext4 failed: {made.stderr.strip()}"
            return
        mounted = subprocess.run(["mount", "-o", "loop", self.image, self.mount_point],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if mounted.returncode != 0:
            self.reason = f"mount -o loop failed: {mounted.stderr.strip()}"
            return
        self.path = os.path.join(self.mount_point, "files")
        os.makedirs(self.path, exist_ok=True)

    def describe(self):
        kind, source = file_system_of(os.path.dirname(self.image))
        return f"ext4 in {os.path.relpath(self.image)} (a file on {source}, {kind})"

    def close(self):
        if self.path is not None:
            subprocess.run(["umount", self.mount_point], check=False)
            self.path = None
        if os.path.exists(self.image):
            os.unlink(self.image)


def rux_takes_every_file(rux, scratch, pieces):
    """Runs rux once on every piece, untimed: True when it rewrote each one
    (its line ends become CR LF, its long lines break) and left nothing
    else. A rux that formats only one file per run makes the row
    meaningless."""
    lay_out_pieces(scratch, pieces)
    with open(os.devnull, "wb") as null:
        status = subprocess.run([rux, "-B"] + piece_names(len(pieces)), cwd=scratch,
                                stdin=subprocess.DEVNULL, stdout=null, stderr=null).returncode
    names = piece_names(len(pieces))
    every = status == 0 and sorted(os.listdir(scratch)) == names
    for name, piece in zip(names, pieces):
        if not every:
            break
        with open(os.path.join(scratch, name), "rb") as f:
            every = f.read() != piece
    clear_dir(scratch)
    return every


# ---------------------------------------------------------------- output check


def rux_output(rux, corpus_dir, scratch, side, name):
    """Runs rux once on a fresh copy under /usr/bin/time -v and returns the
    digest of everything it leaves, and its peak RSS in KiB."""
    clear_dir(scratch)
    shutil.copyfile(os.path.join(corpus_dir, name), os.path.join(scratch, name))
    stdout_path = os.path.join(side, "stdout")
    stderr_path = os.path.join(side, "stderr")
    time_path = os.path.join(side, "time")
    with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
        status = subprocess.run(["/usr/bin/time", "-v", "-o", time_path, rux, name],
                                cwd=scratch, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err).returncode
    with open(time_path) as f:
        match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
    if not match:
        fail("/usr/bin/time -v gave no peak RSS")
    left = sorted(os.listdir(scratch))
    result = {
        "exit": status,
        "left": left,
        "target_sha256": sha256_file(os.path.join(scratch, name)) if name in left else None,
        "target_size": os.path.getsize(os.path.join(scratch, name)) if name in left else None,
        "stdout_sha256": sha256_file(stdout_path),
        "stdout_size": os.path.getsize(stdout_path),
        "stderr_sha256": sha256_file(stderr_path),
        "stderr_size": os.path.getsize(stderr_path),
        "backups_sha256": {n: sha256_file(os.path.join(scratch, n)) for n in left if n != name},
    }
    clear_dir(side)
    clear_dir(scratch)
    return result, int(match.group(1))


def filter_output(rux, corpus_dir, scratch, name):
    """The digest of what `rux - < FILE` writes to standard output, which
    must be the text a run in place leaves."""
    clear_dir(scratch)
    shutil.copyfile(os.path.join(corpus_dir, name), os.path.join(scratch, name))
    run_filter([[rux, "-"]], scratch, name)
    digest = sha256_file(os.path.join(scratch, "out"))
    clear_dir(scratch)
    return digest


def compare(result, expected, corpus_sha):
    """The ways in which a run's result differs from the reference."""
    problems = []
    for key in ("exit", "left", "target_sha256", "target_size", "stdout_sha256",
                "stdout_size", "stderr_sha256", "stderr_size"):
        if result[key] != expected[key]:
            problems.append(f"{key}: {result[key]} (reference {expected[key]})")
    for backup, digest in result["backups_sha256"].items():
        if digest != corpus_sha:
            problems.append(f"backup {backup} is not the original file")
    return problems


# ---------------------------------------------------------------- kinsoku


def count_bad_starts(path):
    """(lines that begin with a code that may not begin a line, all lines)."""
    with open(path, "rb") as f:
        data = f.read()
    lines = data.count(b"\n") + (0 if data.endswith(b"\n") or not data else 1)
    return len(MAY_NOT_BEGIN.findall(data)), lines


def bad_start_counts(rux, corpus_dir, scratch, name):
    """count_bad_starts for one corpus file as it is (its paragraphs' own
    first characters, which no folding changes) and for what rux, rux -K and
    nkf's kinsoku folding make of it."""
    counts = {"the corpus file as it is": count_bad_starts(os.path.join(corpus_dir, name))}
    for label, options in ((RUX_LABEL, []), (RUX_K_LABEL, ["-K"])):
        clear_dir(scratch)
        shutil.copyfile(os.path.join(corpus_dir, name), os.path.join(scratch, name))
        run_rux(rux, scratch, name, options)
        counts[label] = count_bad_starts(os.path.join(scratch, name))
    clear_dir(scratch)
    shutil.copyfile(os.path.join(corpus_dir, name), os.path.join(scratch, name))
    run_filter([NKF_KINSOKU], scratch, name)
    counts[" ".join(NKF_KINSOKU)] = count_bad_starts(os.path.join(scratch, "out"))
    clear_dir(scratch)
    return counts


# ---------------------------------------------------------------- instructions


def callgrind_instructions(argv, file_as_argument, corpus_dir, scratch, side, name):
    """Instructions executed (callgrind's Ir total, user space only) by one
    run on a fresh copy of the file, given as the last argument or as
    standard input."""
    clear_dir(scratch)
    out_file = os.path.join(side, "callgrind.out")
    shutil.copyfile(os.path.join(corpus_dir, name), os.path.join(scratch, name))
    command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}",
               "--log-file=/dev/null"] + argv + ([name] if file_as_argument else [])
    with open(os.path.join(scratch, name), "rb") as fin, \
            open(os.path.join(scratch, "out"), "wb") as fout:
        status = subprocess.run(
            command, cwd=scratch,
            stdin=subprocess.DEVNULL if file_as_argument else fin,
            stdout=subprocess.DEVNULL if file_as_argument else fout,
            stderr=subprocess.DEVNULL).returncode
    if status != 0:
        fail(f"valgrind {argv[0]} exited with status {status}")
    total = None
    with open(out_file) as f:
        for line in f:
            match = re.match(r"(?:summary|totals):\s+(\d+)", line)
            if match:
                total = int(match.group(1))
    os.unlink(out_file)
    clear_dir(scratch)
    if total is None:
        fail("callgrind wrote no total")
    return total


# ---------------------------------------------------------------- report


def verdict(ok):
    return "PASS" if ok else "MISS"


def describe(name):
    size, variant = re.match(r"corpus(\d+)-(\w+)\.txt", name).groups()
    return f"{size} MiB {variant.upper()}"


def short_name(label):
    """A command's name in one word, or "rux -K", or "rux -"."""
    if label == RUX_K_LABEL:
        return "rux -K"
    return "rux -" if label == RUX_FILTER_LABEL else label.split()[0]


def print_many_files(many_times, many_skipped, w):
    """The many-files rows: seconds per 1,000 files in each place, the ratios
    to the peers and the system calls per file.  Returns the goals as
    (what, ratio, bound)."""
    if not many_times:
        if many_skipped:
            print(f"Many files: skipped ({many_skipped})")
        return []
    count = many_times["count"]
    places = [p for p in MANY_PLACES if p in many_times["times"]]
    print(f"Many files: {count} files of about 4 KiB (cut from {MANY_SOURCE}), each command "
          "once on all of them; median seconds per 1,000 files (spread)")
    for place in places:
        print(f"  {place}: {many_times['where'][place]}")
    for place, reason in many_times["skipped"].items():
        print(f"  {place}: skipped ({reason})")
    print(f"{'command':<{w}}" + "".join(f"{p:>20}" for p in places))
    med = {p: {c: statistics.median(t) * 1000 / count for c, t in many_times["times"][p].items()}
           for p in places}
    for c in many_times["times"][places[0]]:
        cells = ""
        for p in places:
            t = many_times["times"][p][c]
            spread = (max(t) - min(t)) / statistics.median(t)
            cells += f"{med[p][c]:>12.3f} ({spread:>4.0%})"
        print(f"{c:<{w}}" + cells)
    goals = []
    bounds = {"tmpfs": ((MANY_NKF_LABEL, "nkf", 0.2),),
              "ext4": ((MANY_NKF_LABEL, "nkf", 0.7), (MANY_UNIX2DOS, "unix2dos", 1.2))}
    for rux_label in (MANY_RUX_B, MANY_RUX):
        for peer, peer_name in ((MANY_NKF_LABEL, "nkf"), (MANY_UNIX2DOS, "unix2dos")):
            what = f"{rux_label.replace(' FILES', '')} / {peer_name}"
            print(f"{'  ' + what:<{w}}" + "".join(f"{med[p][rux_label] / med[p][peer]:>20.3f}"
                                                 for p in places))
        for p in places:
            for peer, peer_name, bound in bounds[p]:
                goals.append((f"{p:<5} {rux_label.replace(' FILES', '')}/{peer_name}",
                              med[p][rux_label] / med[p][peer], bound))
    calls = many_times.get("calls")
    if calls:
        print(f"System calls per file (strace -f -c, {many_times['calls_files']} files on tmpfs; "
              "the process's start included):")
        for label, kinds in calls.items():
            ordered = sorted(kinds.items(), key=lambda kv: -kv[1])
            shown = ", ".join(f"{k} {v:.2f}" for k, v in ordered if v >= 0.05)
            print(f"  {label:<{w - 2}}{sum(kinds.values()):6.2f}: {shown}")
    elif many_times.get("calls_skipped"):
        print(f"System calls per file: skipped ({many_times['calls_skipped']})")
    return goals


def print_many_goals(goals):
    for what, ratio, bound in goals:
        print(f"  many  {what:<22} = {ratio:6.3f}  (<= {bound})   {verdict(ratio <= bound)}")


def print_check(args, names, checks, reference):
    print(f"Output check against {os.path.relpath(args.reference)} "
          f"(reference made at commit {reference['commit']}):")
    differ = False
    for n in names:
        problems = checks[n]
        differ = differ or bool(problems)
        print(f"  {n:<20} {'MATCH' if not problems else 'DIFFER'}")
        for p in problems:
            print(f"      {p}")
    if differ:
        print()
        print("!" * 100)
        print("!!! OUTPUT DIFFERS from the reference: rux's rewritten file, report or messages changed.")
        print("!" * 100)
    else:
        print("  OUTPUT MATCH: every byte as in the reference.")
    print("=" * 100)
    return differ


def print_report(label, args, scratch, sizes, times, rounds_run, rss, instructions,
                 checks, reference, load_before, load_after, bad_starts, many_times,
                 many_skipped):
    names = list(CORPUS_ORDER)
    labels = [c for c in times]
    rux_label = RUX_LABEL
    peers = [c for c in labels if c not in RUX_LABELS]
    med = {c: {n: statistics.median(times[c][n]) for n in names if times[c][n]} for c in labels}
    w = max(len(c) for c in labels) + 2

    print()
    print("=" * 100)
    print(f"RUX benchmark: rux {label}; {platform.node()}, {os.cpu_count()} cores, "
          f"load {load_before:.2f} before, {load_after:.2f} after")
    rounds = [f"{short_name(c)} {rounds_run[c]}" for c in labels if rounds_run[c] > 0]
    if many_times:
        rounds.append(f"many files {args.rounds}")
        if "ext4" in many_times["times"]:
            rounds.append(f"many files on ext4 {min(args.rounds, args.disk_rounds)}")
    print(f"scratch directory: {os.path.dirname(scratch)}; rounds interleaved: "
          + ", ".join(rounds))
    print()
    if args.many_only:
        many_goals = print_many_files(many_times, many_skipped, w)
        print()
        print("Targets (many files, default options, shipped table):")
        print_many_goals(many_goals)
        print()
        return print_check(args, names, checks, reference)
    print("Median seconds (MiB/s) per command and corpus file")
    print(f"{'command':<{w}}" + "".join(f"{describe(n):>20}" for n in names))
    for c in labels:
        cells = "".join(f"{med[c][n]:>10.3f} ({sizes[n] / MIB / med[c][n]:>7.1f})" for n in names)
        print(f"{c:<{w}}" + cells)
    print()

    print("Spread over the rounds, (max - min) / median, a measure of the noise:")
    for c in labels:
        cells = "".join(f"{(max(times[c][n]) - min(times[c][n])) / med[c][n]:>19.0%} "
                        for n in names)
        print(f"{c:<{w}}" + cells)
    print()

    big = [n for n in names if n.startswith("corpus128")]
    print("Ratios on 128 MiB: median rux / median peer (below 1: rux is faster)")
    print(f"{'peer':<{w}}" + "".join(f"{describe(n):>20}" for n in big))
    for c in peers:
        print(f"{c:<{w}}" + "".join(f"{med[rux_label][n] / med[c][n]:>20.3f}" for n in big))
    print()

    print("Cost of kinsoku: median rux -K / median rux")
    print(f"{'':<{w}}" + "".join(f"{describe(n):>20}" for n in names))
    print(f"{RUX_K_LABEL:<{w}}"
          + "".join(f"{med[RUX_K_LABEL][n] / med[rux_label][n]:>20.3f}" for n in names))
    print()

    print("Standard input to standard output: median rux - / median of each (below 1: faster)")
    print(f"{'':<{w}}" + "".join(f"{describe(n):>20}" for n in names))
    for c in [RUX_LABEL] + [p for p in peers if p.startswith("nkf") or p == "cat -s"]:
        print(f"{'rux - / ' + short_name(c):<{w}}"
              + "".join(f"{med[RUX_FILTER_LABEL][n] / med[c][n]:>20.3f}" for n in names))
    print()

    print("Lines that begin with a character that may not begin a line (of all lines)")
    print(f"{'command':<{w}}" + "".join(f"{describe(n):>20}" for n in names))
    for c in bad_starts[names[0]]:
        cells = "".join(f"{bad_starts[n][c][0]:>8} of {bad_starts[n][c][1]:>8}" for n in names)
        print(f"{c:<{w}}" + cells)
    print()

    def growth_of(c):
        return {v: med[c][f"corpus128-{v}.txt"] / med[c][f"corpus16-{v}.txt"]
                for v in ("lf", "crlf")}

    growth = growth_of(rux_label)
    print("Growth of the time, 128 MiB / 16 MiB (8x is linear): rux "
          + ", ".join(f"{v.upper()} {g:.2f}x" for v, g in growth.items())
          + "\n  for scale: "
          + "; ".join(short_name(c) + " " + ", ".join(f"{v.upper()} {g:.2f}x"
                                                       for v, g in growth_of(c).items())
                      for c in labels[1:]))
    print(f"Peak RSS of rux (/usr/bin/time -v, max over the four files): {rss} KiB "
          f"({rss / 1024:.2f} MiB)")
    if instructions:
        print("Instructions per MiB of input (valgrind --tool=callgrind, Ir, 16 MiB files): "
              + ", ".join(f"{k} {v / 1e6:.2f} M" for k, v in instructions.items()))
    print()

    many_goals = print_many_files(many_times, many_skipped, w)
    print()

    print("Targets (128 MiB, default options, shipped table):")
    for v in ("lf", "crlf"):
        n = f"corpus128-{v}.txt"
        r_dd = med[rux_label][n] / med["dd bs=64k"][n]
        r_cat = med[rux_label][n] / med["cat -s"][n]
        r_k = med[RUX_K_LABEL][n] / med[rux_label][n]
        r_f = med[RUX_FILTER_LABEL][n] / med[rux_label][n]
        print(f"  {v.upper():<5} rux/dd    = {r_dd:6.3f}  (<= 1.2)   {verdict(r_dd <= 1.2)}")
        print(f"  {v.upper():<5} rux/cat-s = {r_cat:6.3f}  (<= 0.6)   {verdict(r_cat <= 0.6)}")
        print(f"  {v.upper():<5} -K/plain  = {r_k:6.3f}  (<= 1.1)   {verdict(r_k <= 1.1)}")
        print(f"  {v.upper():<5} -/plain   = {r_f:6.3f}  (<= 1.1)   {verdict(r_f <= 1.1)}")
        print(f"  {v.upper():<5} growth    = {growth[v]:6.2f}x (7x-9x)    "
              f"{verdict(7.0 <= growth[v] <= 9.0)}")
    print(f"  all   peak RSS  = {rss / 1024:6.2f} MiB (< 4 MiB)  {verdict(rss < 4 * 1024)}")
    print_many_goals(many_goals)
    print()

    return print_check(args, names, checks, reference)


# ---------------------------------------------------------------- main


def load_manifest(corpus_dir):
    with open(os.path.join(corpus_dir, "MANIFEST.json")) as f:
        manifest = json.load(f)
    for n in CORPUS_ORDER:
        if n not in manifest["files"]:
            fail(f"corpus file {n} missing from the manifest")
    return manifest


def write_reference(args, manifest, scratch, side):
    files = {}
    for n in CORPUS_ORDER:
        result, _ = rux_output(args.rux, args.corpus, scratch, side, n)
        if result["exit"] != 0:
            fail(f"rux exited with status {result['exit']} on {n}")
        del result["backups_sha256"]
        result["corpus_sha256"] = manifest["files"][n]["sha256"]
        files[n] = result
        print(f"measure: {n}: rewritten {result['target_sha256'][:16]}, "
              f"stdout {result['stdout_sha256'][:16]}")
    reference = {
        "about": "sha256 of what rux leaves for each corpus file; refresh only when "
                 "an output change is intended",
        "commit": args.write_reference,
        "corpus": manifest["package"],
        "files": files,
    }
    with open(args.reference, "w") as f:
        json.dump(reference, f, indent=2, sort_keys=True)
        f.write("\n")
    print(f"measure: wrote {args.reference}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rux", required=True)
    parser.add_argument("--label", default="", help="what rux is (a commit), for the header")
    parser.add_argument("--corpus", default=os.path.join(HERE, "work", "corpus"))
    parser.add_argument("--reference", default=os.path.join(HERE, "reference.json"))
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--slow-rounds", type=int, default=None,
                        help="rounds for nkf and fold | unix2dos (default: --rounds)")
    parser.add_argument("--scratch", default=None, help="where the copies are made")
    parser.add_argument("--no-callgrind", action="store_true")
    parser.add_argument("--no-utf8", action="store_true", help="skip the UTF-8 input rows")
    parser.add_argument("--many-files", type=int, default=10000, metavar="N",
                        help="files in the many-files row (default 10000; 0 skips the row)")
    parser.add_argument("--disk-rounds", type=int, default=5, metavar="N",
                        help="rounds of the many-files rows on ext4 (default 5)")
    parser.add_argument("--many-only", action="store_true",
                        help="time only the many-files rows (the output check still runs)")
    parser.add_argument("--write-reference", metavar="COMMIT", default=None,
                        help="only run rux once per file and write the reference")
    args = parser.parse_args()
    args.rux = os.path.abspath(args.rux)
    args.corpus = os.path.abspath(args.corpus)
    args.reference = os.path.abspath(args.reference)
    slow_rounds = args.slow_rounds if args.slow_rounds is not None else args.rounds

    manifest = load_manifest(args.corpus)
    ext4 = None
    scratch = pick_scratch(args.scratch, args.corpus)
    side = tempfile.mkdtemp(prefix="rux-bench-side-", dir=os.path.dirname(scratch))
    try:
        if args.write_reference:
            write_reference(args, manifest, scratch, side)
            return 0

        with open(args.reference) as f:
            reference = json.load(f)
        for n in CORPUS_ORDER:
            if reference["files"][n]["corpus_sha256"] != manifest["files"][n]["sha256"]:
                fail(f"{n} is not the corpus the reference was made from "
                     f"({reference['corpus']}; here {manifest['package']}): the output "
                     f"check would mean nothing. Make the reference anew from commit "
                     f"{reference['commit']} (see bench/README.md).")

        load_before = os.getloadavg()[0]
        sizes = {n: manifest["files"][n]["size"] for n in CORPUS_ORDER}

        print("measure: output check and peak RSS ...", flush=True)
        checks = {}
        rss = 0
        for n in CORPUS_ORDER:
            result, peak = rux_output(args.rux, args.corpus, scratch, side, n)
            checks[n] = compare(result, reference["files"][n], manifest["files"][n]["sha256"])
            filtered = filter_output(args.rux, args.corpus, scratch, n)
            if filtered != reference["files"][n]["target_sha256"]:
                checks[n].append(f"rux - wrote {filtered} (the rewritten file is "
                                 f"{reference['files'][n]['target_sha256']})")
            rss = max(rss, peak)
            print(f"measure:   {n}: {'MATCH' if not checks[n] else 'DIFFER'}, "
                  f"peak RSS {peak} KiB", flush=True)

        bad_starts = {}
        if not args.many_only:
            print("measure: lines that begin with a mark, with and without -K ...", flush=True)
            bad_starts = {n: bad_start_counts(args.rux, args.corpus, scratch, n)
                          for n in CORPUS_ORDER}
        many = []
        many_times = None
        many_dirs = {}
        ext4 = None
        many_skipped = "--many-files 0" if args.many_files <= 0 else None
        if args.many_files > 0:
            print(f"measure: many files: cutting {args.many_files} pieces ...", flush=True)
            pieces = make_pieces(args.corpus, args.many_files)
            if rux_takes_every_file(args.rux, scratch, pieces):
                many = many_commands(args.rux)
                kind, source = file_system_of(scratch)
                place = "tmpfs" if kind == "tmpfs" else "scratch"
                many_dirs[place] = scratch
                many_times = {"count": len(pieces), "times": {}, "skipped": {},
                              "where": {place: f"{os.path.dirname(scratch)} ({kind})"}}
                ext4 = Ext4Disk(len(pieces))
                if ext4.path is not None:
                    many_dirs["ext4"] = ext4.path
                    many_times["where"]["ext4"] = ext4.describe()
                else:
                    many_times["skipped"]["ext4"] = ext4.reason
                    print(f"measure: many files on ext4 skipped: {ext4.reason}", flush=True)
                for place in many_dirs:
                    many_times["times"][place] = {label: [] for label, _ in many}
                if shutil.which("strace") is None:
                    many_times["calls_skipped"] = "strace is not installed"
                else:
                    some = pieces[:MANY_SYSCALL_FILES]
                    many_times["calls_files"] = len(some)
                    many_times["calls"] = {label: count_system_calls(argv, scratch, some, side)
                                           for label, argv in many[:2]}
            else:
                many_skipped = "this rux does not format every file it is given"
                print(f"measure: many files skipped: {many_skipped}", flush=True)
        many_slow = {MANY_NKF_LABEL}

        cmds = commands(args.rux)
        slow = {" ".join(NKF), " ".join(FOLD) + " | " + " ".join(UNIX2DOS)}
        times = {label: {n: [] for n in CORPUS_ORDER} for label, _ in cmds}
        rounds_run = {label: 0 for label, _ in cmds}
        for r in range(max(args.rounds, slow_rounds)):
            print(f"measure: round {r + 1} ...", flush=True)
            order = cmds[r % len(cmds):] + cmds[:r % len(cmds)]
            for n in CORPUS_ORDER if not args.many_only else ():
                for label, runner in order:
                    wanted = slow_rounds if label in slow else args.rounds
                    if r >= wanted:
                        continue
                    clear_dir(scratch)
                    shutil.copyfile(os.path.join(args.corpus, n), os.path.join(scratch, n))
                    times[label][n].append(runner(scratch, n))
                    clear_dir(scratch)
            for place, directory in many_dirs.items():
                for label, argv in many[r % len(many):] + many[:r % len(many)]:
                    wanted = slow_rounds if label in many_slow else args.rounds
                    if r >= (min(wanted, args.disk_rounds) if place == "ext4" else wanted):
                        continue
                    lay_out_pieces(directory, pieces)
                    many_times["times"][place][label].append(
                        run_on_all(argv, directory, len(pieces)))
                    clear_dir(directory)
            for label, _ in cmds:
                rounds_run[label] = len(times[label][CORPUS_ORDER[0]])

        instructions = {}
        if not args.no_callgrind and not args.many_only:
            print("measure: instruction counts under callgrind ...", flush=True)
            for n in ("corpus16-lf.txt", "corpus16-crlf.txt"):
                ir = callgrind_instructions([args.rux], True, args.corpus, scratch, side, n)
                instructions[f"rux {describe(n)}"] = ir / (sizes[n] / MIB)
            n = "corpus16-lf.txt"
            ir = callgrind_instructions([args.rux, "-K"], True, args.corpus, scratch, side, n)
            instructions[f"rux -K {describe(n)}"] = ir / (sizes[n] / MIB)
            n = "corpus16-lf.txt"
            ir = callgrind_instructions(["cat", "-s"], False, args.corpus, scratch, side, n)
            instructions[f"cat -s {describe(n)}"] = ir / (sizes[n] / MIB)

        load_after = os.getloadavg()[0]
        with open(os.path.join(HERE, "work", "last-run.json"), "w") as f:
            json.dump({"label": args.label, "times": times, "many_files": many_times,
                       "rss_kib": rss, "instructions_per_mib": instructions, "checks": checks,
                       "bad_starts": bad_starts}, f, indent=2)
        differ = print_report(args.label, args, scratch, sizes, times, rounds_run, rss,
                              instructions, checks, reference, load_before, load_after,
                              bad_starts, many_times, many_skipped)
        if not args.no_utf8:
            print("measure: UTF-8 input ...", flush=True)
            if not run_utf8_rows(args.rux, args.corpus, scratch, args.rounds):
                differ = True
        return 1 if differ else 0
    finally:
        if ext4 is not None:
            ext4.close()
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(side, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
