#!/usr/bin/python3
"""Times the system's extraction against bsdtar and Info-ZIP unzip.

Two archives are built once and kept in the work directory:
  runtime.zip  a jlink image of every module of the machine's JDK, with
               bin/java also stored as bin/java.exe, as jre.zip ships it;
  small.zip    some 20,000 small files in a few hundred directories.
Each round extracts each archive with each extractor into a fresh directory
on the same file system, the extractors' order rotating from round to round,
after a sync so that no run pays for what an earlier one left unwritten.
Beside them run the two floors of any extraction, with the system's own
reader, inflater and file writing:
  inflate floor  every entry inflated into memory, nothing written;
  write floor    the same bytes, inflated beforehand, written into a fresh
                 tree of the same shape, each file created, written, closed.
A pass that inflates and then writes each entry in turn takes about their
sum; one that overlaps the two can come down to the larger one.
For runtime.zip a start is timed as well: the previous runtime (extracted
by bsdtar before the sync) cleared and the archive extracted, against
`rm -rf` and bsdtar doing the same. The system's start renames the previous
runtime aside and removes it once the extraction has ended, as the starter
does while its JVM runs: it is rated by its time to the JVM (inside the
driver), its whole run (the removal awaited) shown beside.
Printed per archive: the median wall time of each, its ratio to bsdtar, its
peak resident memory (GNU time, package `time`), and for the system's
extraction its time measured inside the driver against the larger floor and
against their sum (the floors are timed inside the driver too).

  /usr/bin/python3 bench/extract.py [--rounds 11] [--work build/bench/work]
  /usr/bin/python3 bench/extract.py --windows build/windows [--rounds 11]
  ... --baseline DRIVER   races an earlier build of the driver beside this one
  ... --starts-only       races only the starts, on runtime.zip

The host driver is built in Release, without sanitizers, in build/bench; the
windows driver is the one of the given windows build (Release), run under
Wine in that build's prefix, against the host's bsdtar and unzip.

Measured on the development machine (2 cores shared with three other
builds, ext4 on a virtual disk; load 6.6 to 11 during the run, so only the
ratios inside one run mean anything), host, median of 3 rounds, `baseline`
being the driver with the single pass that inflates each entry and then
writes it, `velmora` the one that inflates ahead on a thread of its own
(--baseline):
  runtime.zip (459 entries, 61 MB -> 170 MB)   inside    / max floor / sum
    baseline                     3.83 s  0.66 x bsdtar  3.61 s  1.11  0.57
    velmora                      4.55 s  0.79 x bsdtar  4.36 s  1.34  0.69
    inflate floor 3.26 s, write floor 3.04 s (inside the driver)
    a start: baseline 0.96 x rm+bsdtar, velmora 1.20 x rm+bsdtar
  small.zip (20,000 entries, 12.5 MB -> 40.5 MB)
    baseline                     9.97 s  1.09 x bsdtar  9.73 s  1.37  0.89
    velmora                      8.87 s  0.97 x bsdtar  8.61 s  1.21  0.79
    inflate floor 3.78 s, write floor 7.10 s
Once the other builds had ended (load 1.6 to 2.8, same command):
  runtime.zip                                  inside    / max floor / sum
    baseline                     0.50 s  0.60 x bsdtar  0.46 s  1.35  0.70
    velmora                      0.54 s  0.65 x bsdtar  0.50 s  1.47  0.76
    inflate floor 0.32 s, write floor 0.34 s
    a start: baseline 1.77 s inside, 0.77 x rm+bsdtar; velmora 1.78 s,
    0.78 x rm+bsdtar; rm+bsdtar 2.36 s, bsdtar alone 0.83 s. The removal
    of the previous runtime takes some 1.3 s of a start, more than half of
    rm+bsdtar by itself, so no extraction brings a start to 0.5 of it.
  small.zip
    baseline                     1.24 s  0.90 x bsdtar  1.18 s  1.69  1.04
    velmora                      1.07 s  0.78 x bsdtar  1.03 s  1.48  0.92
    inflate floor 0.43 s, write floor 0.70 s
  Peak memory: runtime 5.8 MiB for the single pass, 13.7 MiB inflating
  ahead (at most 16 MiB of pieces in flight, whatever the archive).
The same two drivers alone, one after the other (load about 5, seconds of
wall time, user, system): runtime.zip baseline 0.53 to 0.66 s (0.3 s, 0.08
s), velmora 0.57 to 0.87 s (0.3 s, 0.1 s); small.zip baseline 4.1 to 5.5 s,
velmora 2.0 to 2.2 s, both about 0.35 s user and 0.6 s system. The whole
extraction costs 0.4 s of processor for the runtime, which an idle second
core would halve at best; a machine whose cores other programs keep busy
gives the second thread no time of its own, and the floors themselves then
vary by a factor of two from run to run, more than the targets' margins.
Under Wine (--windows build/windows, median of 2 rounds, load 10.5 to 4.5,
bsdtar and rm -rf native):
  runtime.zip                                  inside    / max floor / sum
    baseline                     8.35 s  1.28 x bsdtar  7.15 s  1.29  0.82
    velmora                      6.90 s  1.06 x bsdtar  5.58 s  1.01  0.64
    inflate floor 3.17 s, write floor 5.53 s
    a start: baseline 2.27 x rm+bsdtar, velmora 2.49 x rm+bsdtar (Wine's
    removal alone takes longer than the native rm -rf and bsdtar together)
  small.zip, one run each, load about 5: baseline 8.78 s, velmora 9.78 s,
    inflate floor 0.82 s, write floor 8.35 s, native bsdtar 1.62 s: each
    file that Wine creates costs some 0.4 ms, so writing is the floor and
    inflating ahead can hide no more than its 0.8 s.
The start with the previous runtime set aside (`velmora`) against the one
that removes it first (`baseline`, the driver built from the commit before,
Release), --starts-only, median of 11 rounds, 15 cores shared with other
builds (load 12 to 18), to the JVM against rm+bsdtar's wall time:
  host    velmora 0.337 s = 0.37 x, baseline 0.490 s = 0.54 x (rm+bsdtar
          0.904 s); whole runs 0.50 s and 0.50 s. Two more runs: 0.39 x
          against 0.53 x, 0.33 x against 0.53 x.
  Wine    velmora 0.564 s = 0.67 x, baseline 0.748 s = 0.88 x (native
          rm+bsdtar 0.847 s); whole runs 0.92 s and 0.81 s. Two more runs:
          0.74 x against 0.94 x, 0.47 x against 0.83 x, so 0.7 x holds in two
          runs of three.
  Removed beside the extraction instead, the removal slowed it by about
  what it saved: host 0.42 x against 0.68 x, Wine 1.50 x against 1.78 x
  (Wine's deletions and creations meet in its server). Peak memory is that
  of the extraction, whose pieces in flight vary from run to run: 20 to
  22 MiB, the baseline 15 to 22 MiB; the rename costs nothing, the removal
  one directory's listing per level.
"""

import argparse
import os
import random
import shutil
import stat
import statistics
import subprocess
import sys
import time
import zipfile
from pathlib import Path

from drivers import BUILD, host_driver, windows_driver


def java_home():
    if os.environ.get("JAVA_HOME"):
        return Path(os.environ["JAVA_HOME"])
    return Path(shutil.which("jlink")).resolve().parent.parent


def zip_tree(tree, archive, extra=()):
    """Deflates `tree` at the archive's top level, as `zip -r` would, with
    each file's Unix mode recorded."""
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for path in sorted(tree.rglob("*")):
            name = path.relative_to(tree).as_posix()
            if path.is_dir():
                z.write(path, name + "/")
            else:
                z.write(path, name)
        for source, name in extra:
            z.write(tree / source, name)


def make_runtime_zip(work):
    archive = work / "runtime.zip"
    if archive.exists():
        return archive
    image = work / "jlink-image"
    shutil.rmtree(image, ignore_errors=True)
    home = java_home()
    subprocess.run([str(home / "bin" / "jlink"), "--module-path", str(home / "jmods"),
                    "--add-modules", "ALL-MODULE-PATH", "--output", str(image)], check=True)
    zip_tree(image, archive, extra=[("bin/java", "bin/java.exe")])
    shutil.rmtree(image)
    return archive


def make_small_zip(work, count=20000):
    archive = work / "small.zip"
    if archive.exists():
        return archive
    rng = random.Random(20240611)
    words = [f"word{i}" for i in range(500)]
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for i in range(count):
            size = rng.randint(40, 4000)
            text = " ".join(rng.choice(words) for _ in range(size // 6))[:size]
            info = zipfile.ZipInfo(f"d{i % 300:03d}/f{i:05d}.txt")
            info.create_system = 3
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)
    return archive


def run_timed(argv, work):
    """Wall time, peak resident memory (MiB) and standard output of one run of
    `argv`. The memory comes from GNU time, as the rusage of a child forked
    from this interpreter would count the interpreter's own pages."""
    report = work / "time.txt"
    command = ["/usr/bin/time", "-f", "%M", "-o", str(report), *argv]
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return elapsed, int(report.read_text().split()[-1]) / 1024, done.stdout.decode()


class Tool:
    """One way of making `dest` from `archive`. `inside` tools are the
    driver's own and time their work themselves; the time that counts for
    the floors is that one."""

    def __init__(self, argv, inside=False, old_tree=False):
        self.argv = argv
        self.inside = inside
        self.old_tree = old_tree  # a start: the previous runtime is there to remove


def extractors(driver, baseline):
    """The system's extraction, the same of the `baseline` driver when one is
    given, and the two others."""
    tools = {"velmora": Tool(lambda src, dest: [*driver, "extract", str(src), str(dest)],
                             inside=True)}
    if baseline:
        tools["baseline"] = Tool(lambda src, dest: [*baseline, "extract", str(src), str(dest)],
                                 inside=True)
    return {
        **tools,
        "bsdtar": Tool(lambda src, dest: [shutil.which("bsdtar"), "-xf", str(src), "-C", str(dest)]),
        "unzip": Tool(lambda src, dest: [shutil.which("unzip"), "-q", "-o", str(src), "-d",
                                         str(dest)]),
    }


def floors(driver):
    return {
        "inflate floor": Tool(lambda src, dest: [*driver, "inflate", str(src)], inside=True),
        "write floor": Tool(lambda src, dest: [*driver, "write", str(src), str(dest)],
                            inside=True),
    }


def starts(driver, baseline):
    """A start's clearing of the previous runtime and its extraction, against
    `rm -rf` and bsdtar doing the same. The driver's clock stops where the
    starter starts the JVM; its run ends once the tree set aside is gone."""
    shell = 'rm -rf "$2" && mkdir "$2" && exec bsdtar -xf "$1" -C "$2"'
    tools = {"velmora start": Tool(lambda src, dest: [*driver, "start", str(src), str(dest)],
                                   inside=True, old_tree=True)}
    if baseline:
        tools["baseline start"] = Tool(
            lambda src, dest: [*baseline, "start", str(src), str(dest)], inside=True,
            old_tree=True)
    return {
        **tools,
        "rm+bsdtar": Tool(lambda src, dest: ["sh", "-c", shell, "sh", str(src), str(dest)],
                          old_tree=True),
    }


def tree_listing(root):
    return sorted((p.relative_to(root).as_posix(), p.stat().st_size if p.is_file() else -1)
                  for p in root.rglob("*"))


def same_result(tools, archive, work):
    """Every extractor leaves the same names and sizes, or the race is void."""
    listings = {}
    for name, tool in tools.items():
        dest = work / f"check-{name}"
        shutil.rmtree(dest, ignore_errors=True)
        dest.mkdir()
        run_timed(tool.argv(archive, dest), work)
        listings[name] = tree_listing(dest)
        shutil.rmtree(dest)
    return all(listing == listings["bsdtar"] for listing in listings.values())


def race(tools, archive, work, rounds):
    """Median wall time, median time inside the driver (for its own tools)
    and peak memory of each tool."""
    names = list(tools)
    walls = {name: [] for name in names}
    insides = {name: [] for name in names}
    peaks = {name: 0.0 for name in names}
    dest = work / "dest"
    aside = work / "velmora.old-jre"  # where a start sets dest aside
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        for name in order:
            tool = tools[name]
            shutil.rmtree(dest, ignore_errors=True)
            shutil.rmtree(aside, ignore_errors=True)
            dest.mkdir()
            if tool.old_tree:
                subprocess.run([shutil.which("bsdtar"), "-xf", str(archive), "-C", str(dest)],
                               check=True)
            os.sync()  # no run pays for what an earlier one left unwritten
            elapsed, peak, out = run_timed(tool.argv(archive, dest), work)
            walls[name].append(elapsed)
            insides[name].append(float(out.split()[-1]) if tool.inside else elapsed)
            peaks[name] = max(peaks[name], peak)
    shutil.rmtree(dest, ignore_errors=True)
    return {name: (statistics.median(walls[name]), statistics.median(insides[name]),
                   peaks[name]) for name in names}


def report(results, base, floor_max, floor_sum):
    """Each tool's times against the wall time of `base`, and the system's
    own time inside the driver against the floors."""
    for name, (wall, inside, peak) in results.items():
        line = f"  {name:14} {wall:7.3f} s  {wall / results[base][0]:5.2f} x {base}"
        if name in ("velmora", "baseline"):
            line += (f"  inside {inside:6.3f} s = {inside / floor_max:4.2f} x max floor, "
                     f"{inside / floor_sum:4.2f} x sum")
        elif name != base and inside != wall:
            line += f"  inside {inside:6.3f} s"
        print(line + f"  peak {peak:6.1f} MiB")


def report_starts(results, base):
    """Each start's time to the JVM (inside the driver) and its whole run
    (the removal set aside awaited) against the wall time of `base`."""
    floor = results[base][0]
    for name, (wall, inside, peak) in results.items():
        line = f"  {name:14} {wall:7.3f} s  {wall / floor:5.2f} x {base}"
        if name != base:
            line += f"  to the JVM {inside:6.3f} s = {inside / floor:4.2f} x {base}"
        print(line + f"  peak {peak:6.1f} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--work", type=Path, default=BUILD / "work")
    parser.add_argument("--windows", type=Path, metavar="BUILD_DIR",
                        help="time the windows driver of this build under Wine")
    parser.add_argument("--baseline", type=Path, metavar="DRIVER",
                        help="an earlier build of the driver (of the same target) to race too")
    parser.add_argument("--starts-only", action="store_true",
                        help="race only the starts, on runtime.zip")
    args = parser.parse_args()

    driver = (windows_driver(args.windows, "extract_bench") if args.windows
              else host_driver("extract_bench"))
    baseline = None
    if args.baseline:
        baseline = driver[:-1] + [str(args.baseline.resolve())]
    args.work.mkdir(parents=True, exist_ok=True)
    tools = extractors(driver, baseline)
    target = "windows (Wine)" if args.windows else "host"
    print(f"{target}, load {os.getloadavg()[0]:.2f} at the start")
    runtime = make_runtime_zip(args.work)
    archives = (runtime,) if args.starts_only else (runtime, make_small_zip(args.work))
    for archive in archives:
        with zipfile.ZipFile(archive) as z:
            entries = z.infolist()
            unpacked = sum(i.file_size for i in entries)
        if not same_result(tools, archive, args.work):
            sys.exit(f"the extractors disagree on {archive.name}")
        raced = {} if args.starts_only else {**tools, **floors(driver)}
        if archive == runtime:
            raced.update(starts(driver, baseline))
        results = race(raced, archive, args.work, args.rounds)
        print(f"{archive.name}: {len(entries)} entries, {archive.stat().st_size / 1e6:.1f} MB "
              f"compressed, {unpacked / 1e6:.1f} MB extracted; median of {args.rounds} rounds")
        if not args.starts_only:
            floor_times = [results[name][1] for name in floors(driver)]
            extracting = {name: results[name] for name in (*tools, *floors(driver))}
            report(extracting, "bsdtar", max(floor_times), sum(floor_times))
        if archive == runtime:
            started = {name: results[name] for name in starts(driver, baseline)}
            print("  a start, the previous runtime in place:")
            report_starts(started, "rm+bsdtar")
    print(f"load {os.getloadavg()[0]:.2f} at the end")


if __name__ == "__main__":
    main()
