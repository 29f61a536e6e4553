#!/usr/bin/python3
"""Times the launcher's version step all or nothing (as the launcher runs
it: replaced files set aside, the package extracted synced, what was set
aside deleted), only synced to the disk, and left to the system's cache, on
one target.

The package, built once in the work directory, holds 2,000 files of 200 B to
40 KB in 50 directories, 40 MB in all. Each round applies it over the
previous version of the same files, as an upgrade does, and then into an
empty directory, as an upgrade that brings new files does; every run starts
after a sync of everything, so that none pays for what an earlier one left
unwritten, and the modes take turns from round to round. Printed: the median
time of each mode, measured inside the program, and their ratios.

  /usr/bin/python3 bench/version_step.py [--rounds 7] [--work DIR]
  /usr/bin/python3 bench/version_step.py --windows build/windows [--rounds 7]

The host driver is built in Release, without sanitizers, in build/bench; the
windows driver is the one of the given windows build, run under Wine in that
build's prefix.

Measured on the development machine (2 cores, ext4 on a virtual disk whose
cache flush costs some 5 ms), medians of 3 rounds on the host, load about 3,
each file synced on its own in turn (as first built) and on eight threads at
once (as now):
                                    cached   one by one   eight at once
  host, over the previous version    554 ms     844 ms       1002 ms
  host, into an empty directory      122 ms    1808 ms        781 ms
Under Wine, medians of 3 rounds, measured at different loads, so only each
row's ratio means anything:
  Wine, over the previous version   1169 ms    2542 ms (2.2 x)
                                    1084 ms                  3396 ms (3.1 x)
  Wine, into an empty directory      860 ms    3432 ms (4.0 x)
                                    1724 ms                  9192 ms (5.3 x)
Wine's FlushFileBuffers is an fsync, so both targets pay a flush of the
disk's cache for each sync that the file system does not join to another.
All or nothing against only synced, medians of 7 rounds on the host (load
about 3) and 5 under Wine (load 3 to 5), both modes in the same run:
                                    synced   all or nothing
  host, over the previous version    647 ms    2095 ms (3.24 x)
  host, into an empty directory     2186 ms    2260 ms (1.03 x)
  Wine, over the previous version   1635 ms    4988 ms (3.05 x)
  Wine, into an empty directory     3687 ms    4091 ms (1.11 x)
Over the previous version every replaced file is set aside, so its place
gets a new file: the step then costs what it costs into an empty directory
(a new file's sync commits its name and its blocks, a rewrite in place only
its data), and setting aside, the record and deleting what was set aside add
the 3 to 10 per cent seen into an empty directory. At a load of 14 to 18 the
host showed 0.96 x and 1.01 x, since the synced step was slow then in both
cases. Under Wine the files set aside were first all in one directory,
which cost 6.6 s over the previous version: Wine reads a directory through
to look up a new name, hence the buckets of 64.
For comparison, the same 2,000 files written from Python into an empty
directory and brought to the disk in other orders: an fsync as each file is
closed 8.0 s, on 8 threads 1.05 s, on 32 threads 1.1 s, on 64 threads 1.6 s,
nothing 0.45 s; one syncfs at the end 0.5 to 0.7 s (which a test file system
in FUSE never hears of, so nothing could show that it is enough, and which
has no Windows counterpart).
"""

import argparse
import os
import random
import shutil
import stat
import statistics
import subprocess
import sys
import zipfile
from pathlib import Path

from drivers import BUILD, host_driver, windows_driver
FILES = 2000
MODES = ("cached", "synced", "undoable")


def make_package(work):
    archive = work / "version-package.zip"
    if archive.exists():
        return archive
    rng = random.Random(20261215)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for i in range(FILES):
            info = zipfile.ZipInfo(f"app/d{i % 50:02d}/f{i:04d}.bin")
            info.create_system = 3
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, rng.randbytes(rng.randint(200, 40_000)))
    return archive


def apply(driver, archive, dest, mode):
    os.sync()
    done = subprocess.run([*driver, str(archive), str(dest), mode], capture_output=True)
    if done.returncode != 0:
        sys.exit(f"failed: {done.stderr.decode(errors='replace')}")
    return float(done.stdout.decode().split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work", type=Path, default=BUILD / "version-step")
    parser.add_argument("--windows", type=Path, metavar="BUILD_DIR",
                        help="time the windows driver of this build under Wine")
    args = parser.parse_args()

    driver = (windows_driver(args.windows, "version_step_bench") if args.windows
              else host_driver("version_step_bench"))
    args.work.mkdir(parents=True, exist_ok=True)
    archive = make_package(args.work)
    target = "windows (Wine)" if args.windows else "host"
    print(f"{target}: {FILES} files, median of {args.rounds} rounds")
    for over in (True, False):
        medians = race(driver, archive, args.work / "root", args.rounds, over)
        where = "over the previous version" if over else "into an empty directory"
        print(f"  {where:26}: cached {medians['cached']:6.0f} ms, synced "
              f"{medians['synced']:6.0f} ms, {medians['synced'] / medians['cached']:5.2f} x; "
              f"undoable {medians['undoable']:6.0f} ms, "
              f"{medians['undoable'] / medians['synced']:5.2f} x synced")


def race(driver, archive, dest, rounds, over):
    """Median time of each mode, applied over the files of an earlier
    application or into an empty directory."""
    times = {mode: [] for mode in MODES}
    shutil.rmtree(dest, ignore_errors=True)
    dest.mkdir()
    if over:
        apply(driver, archive, dest, "cached")  # the previous version
    for r in range(rounds):
        for mode in MODES[r % len(MODES):] + MODES[:r % len(MODES)]:
            if not over:
                shutil.rmtree(dest)
                dest.mkdir()
            times[mode].append(apply(driver, archive, dest, mode))
    shutil.rmtree(dest)
    return {mode: statistics.median(times[mode]) for mode in MODES}


if __name__ == "__main__":
    main()
