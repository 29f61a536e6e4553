#!/usr/bin/python3
"""Times the launcher's version step all or nothing (as the launcher runs
it: replaced files set aside, the package extracted synced, what was set
aside deleted), only synced to the disk, and left to the system's cache, on
one target; and all or nothing after the package check, with the next start
foreseen and without (the check alone timed in each as well).

The package, built once in the work directory, holds 2,000 files of 200 B to
40 KB in 50 directories, 40 MB in all. Each round applies it over the
previous version of the same files, as an upgrade does, and then into an
empty directory, as an upgrade that brings new files does; every run starts
after a sync of everything, so that none pays for what an earlier one left
unwritten, and the modes take turns from round to round. Printed: the median
time of each mode, measured inside the program, and their ratios.

Every run applies it beside what a start checks, as shipped: a 20 MB
application archive, a 60 MB jre.zip (110 MB extracted, one large module
image) and a starter packaged for both. A last race applies the package with
a new 60 MB jre.zip and a starter packaged for it (104 MB), as a release that
brings a new runtime does.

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
The next start foreseen before the first write (the settings, the starter's
packaging, the application archive's and jre.zip's digests, jre.zip's
extraction checked and its java.exe's digest, each file read once), against
the package check alone, medians of 5 rounds on the host and 3 under Wine,
both in the same run, at a load of 20 to 40 on 15 cores:
                                    the check   foreseen
  host, over the previous version     38 ms      331 ms (+294 ms)
  host, into an empty directory       26 ms      344 ms (+318 ms)
  host, with a new 60 MB jre.zip      39 ms      326 ms (+287 ms)
  Wine, over the previous version     73 ms      744 ms (+672 ms)
  Wine, into an empty directory       94 ms      783 ms (+689 ms)
  Wine, with a new 60 MB jre.zip      76 ms      645 ms (+570 ms)
Nearly all of it is jre.zip, installed or delivered: 60 MB read (or taken
from the check's reading of the package), hashed, and its 110 MB inflated to
check the extraction; the whole step's times around it (checked 1.3 to 4.0 s
on the host, 3.8 to 5.0 s under Wine) moved by more than that from run to run
at that load. The package check itself is cheap here because the bench's data
is random, so its deflate streams are nearly stored.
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
MODES = ("cached", "synced", "undoable", "checked", "foreseen")
RUNTIME_MB = 60
PASSWORD = "Bench+Password=" + "x" * 35


def write_runtime(path, seed):
    """A runtime archive of about RUNTIME_MB MB, shaped like a real one: one
    large module image that deflates to about half, and some small files."""
    rng = random.Random(seed)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        z.writestr("bin/java.exe", b"bench java " * 4000)
        for i in range(200):
            z.writestr(f"lib/l{i:03d}.txt", rng.randbytes(rng.randint(200, 4000)).hex())
        z.writestr("lib/modules", rng.randbytes((RUNTIME_MB - 8) * 1024 * 1024).hex())
    return path


def tool_and_starter(windows):
    """The host packaging tool (it packages a starter of either system) and
    the starter of the target's build."""
    subprocess.run(["cmake", "--build", str(BUILD), "-j2", "--target", "velmora",
                    "velmora-package"], check=True, stdout=subprocess.DEVNULL)
    starter = (windows / "stage" / "bin" / "velmora.exe" if windows
               else BUILD / "stage" / "bin" / "velmora")
    return BUILD / "stage" / "tools" / "velmora-package", starter


def package_starter(tool, starter, jar, runtime, out):
    password = out.parent / "password.txt"
    password.write_text(PASSWORD + "\n")
    subprocess.run([str(tool), "--starter", str(starter), "--output", str(out),
                    "--password-file", str(password), "--app-archive", str(jar),
                    "--runtime-archive", str(runtime)], check=True, capture_output=True)
    return out


def make_installation(work, windows):
    """What the next start checks, as shipped: a 20 MB application archive,
    a runtime archive of RUNTIME_MB MB and a starter packaged for both; and a
    version package of the same files bringing a new runtime archive with a
    starter packaged for it."""
    installed = work / ("installation-windows" if windows else "installation")
    upgrade = work / ("version-package-runtime-windows.zip" if windows
                      else "version-package-runtime.zip")
    if installed.exists() and upgrade.exists():
        return installed, upgrade
    shutil.rmtree(installed, ignore_errors=True)
    tool, starter = tool_and_starter(windows)
    name = "velmora.exe" if windows else "velmora"
    (installed / "bin").mkdir(parents=True)
    (installed / "target").mkdir()
    jar = installed / "target" / "velmora.jar"
    jar.write_bytes(random.Random(1).randbytes(20 * 1024 * 1024))
    write_runtime(installed / "jre.zip", 2)
    package_starter(tool, starter, jar, installed / "jre.zip", installed / "bin" / name)
    new_runtime = write_runtime(work / "new-jre.zip", 3)
    new_starter = package_starter(tool, starter, jar, new_runtime, work / name)
    shutil.copy2(make_package(work), upgrade)
    with zipfile.ZipFile(upgrade, "a", zipfile.ZIP_STORED) as z:
        z.write(new_runtime, "jre.zip")
        z.write(new_starter, f"bin/{name}")
    return installed, upgrade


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
    return [float(ms) for ms in done.stdout.decode().split()]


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
    installed, with_runtime = make_installation(args.work, args.windows)
    target = "windows (Wine)" if args.windows else "host"
    print(f"{target}: {FILES} files, median of {args.rounds} rounds")
    for over in (True, False):
        medians = race(driver, archive, installed, args.work / "root", args.rounds, over, MODES)
        where = "over the previous version" if over else "into an empty directory"
        print(f"  {where:26}: cached {medians['cached']:6.0f} ms, synced "
              f"{medians['synced']:6.0f} ms, {medians['synced'] / medians['cached']:5.2f} x; "
              f"undoable {medians['undoable']:6.0f} ms, "
              f"{medians['undoable'] / medians['synced']:5.2f} x synced; " + foresight(medians))
    medians = race(driver, with_runtime, installed, args.work / "root", args.rounds, True,
                   ("checked", "foreseen"))
    print(f"  {'with a new ' + str(RUNTIME_MB) + ' MB jre.zip':26}: " + foresight(medians))


def foresight(medians):
    """The step checked and foreseen, and the check alone in each."""
    return (f"checked {medians['checked']:6.0f} ms, foreseen {medians['foreseen']:6.0f} ms; "
            f"the check {medians['checked check']:5.0f} ms, foreseen "
            f"{medians['foreseen check']:5.0f} ms, "
            f"+{medians['foreseen check'] - medians['checked check']:4.0f} ms")


def race(driver, archive, installed, dest, rounds, over, modes):
    """Median time of each mode, applied over the files of an earlier
    application or into an empty directory, beside an installation's
    checked files."""
    times = {}

    def fresh():
        shutil.rmtree(dest, ignore_errors=True)
        shutil.copytree(installed, dest)
    fresh()
    if over:
        apply(driver, archive, dest, "cached")  # the previous version
    for r in range(rounds):
        for mode in modes[r % len(modes):] + modes[:r % len(modes)]:
            if not over:
                fresh()
            elif mode == "foreseen" or mode == "checked":
                # A package that brings the checked files changed them.
                shutil.copy2(installed / "jre.zip", dest / "jre.zip")
                shutil.rmtree(dest / "bin")
                shutil.copytree(installed / "bin", dest / "bin")
            *check, total = apply(driver, archive, dest, mode)
            times.setdefault(mode, []).append(total)
            if check:
                times.setdefault(f"{mode} check", []).append(check[0])
    shutil.rmtree(dest)
    return {mode: statistics.median(runs) for mode, runs in times.items()}


if __name__ == "__main__":
    main()
