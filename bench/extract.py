#!/usr/bin/python3
"""Times the system's extraction against bsdtar and Info-ZIP unzip.

Two archives are built once and kept in the work directory:
  runtime.zip  a jlink image of every module of the machine's JDK, with
               bin/java also stored as bin/java.exe, as jre.zip ships it;
  small.zip    some 20,000 small files in a few hundred directories.
Each round extracts each archive with each extractor into a fresh directory
on the same file system, the extractors' order rotating from round to round.
Printed per archive: the median wall time of each extractor, its ratio to
bsdtar, and its peak resident memory (GNU time, package `time`).

  /usr/bin/python3 bench/extract.py [--rounds 11] [--work build/bench/work]

The driver is built in Release, without sanitizers, in build/bench.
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

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "bench"


def build_driver():
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DVELMORA_SANITIZE=OFF",
                    "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "-j2", "--target", "extract_bench"],
                   check=True, stdout=subprocess.DEVNULL)
    return BUILD / "bench" / "extract_bench"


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
    """Wall time and peak resident memory (MiB) of one run of `argv`. The
    memory comes from GNU time, as the rusage of a child forked from this
    interpreter would count the interpreter's own pages."""
    report = work / "time.txt"
    command = ["/usr/bin/time", "-f", "%M", "-o", str(report), *argv]
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(argv)}")
    return elapsed, int(report.read_text().split()[-1]) / 1024


def extractors(driver):
    return {
        "velmora": lambda src, dest: [str(driver), str(src), str(dest)],
        "bsdtar": lambda src, dest: [shutil.which("bsdtar"), "-xf", str(src), "-C", str(dest)],
        "unzip": lambda src, dest: [shutil.which("unzip"), "-q", "-o", str(src), "-d", str(dest)],
    }


def tree_listing(root):
    return sorted((p.relative_to(root).as_posix(), p.stat().st_size if p.is_file() else -1)
                  for p in root.rglob("*"))


def same_result(tools, archive, work):
    """Every extractor leaves the same names and sizes, or the race is void."""
    listings = {}
    for name, argv in tools.items():
        dest = work / f"check-{name}"
        shutil.rmtree(dest, ignore_errors=True)
        dest.mkdir()
        run_timed(argv(archive, dest), work)
        listings[name] = tree_listing(dest)
        shutil.rmtree(dest)
    return all(listing == listings["bsdtar"] for listing in listings.values())


def race(tools, archive, work, rounds):
    names = list(tools)
    times = {name: [] for name in names}
    peaks = {name: 0.0 for name in names}
    dest = work / "dest"
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        for name in order:
            shutil.rmtree(dest, ignore_errors=True)
            dest.mkdir()
            elapsed, peak = run_timed(tools[name](archive, dest), work)
            times[name].append(elapsed)
            peaks[name] = max(peaks[name], peak)
    shutil.rmtree(dest, ignore_errors=True)
    return {name: (statistics.median(times[name]), peaks[name]) for name in names}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--work", type=Path, default=BUILD / "work")
    args = parser.parse_args()

    driver = build_driver()
    args.work.mkdir(parents=True, exist_ok=True)
    tools = extractors(driver)
    for archive in (make_runtime_zip(args.work), make_small_zip(args.work)):
        with zipfile.ZipFile(archive) as z:
            entries = z.infolist()
            unpacked = sum(i.file_size for i in entries)
        if not same_result(tools, archive, args.work):
            sys.exit(f"the extractors disagree on {archive.name}")
        results = race(tools, archive, args.work, args.rounds)
        base = results["bsdtar"][0]
        print(f"{archive.name}: {len(entries)} entries, {archive.stat().st_size / 1e6:.1f} MB "
              f"compressed, {unpacked / 1e6:.1f} MB extracted; median of {args.rounds} rounds")
        for name, (median, peak) in results.items():
            print(f"  {name:8} {median:7.3f} s  {median / base:5.2f} x bsdtar  "
                  f"peak {peak:6.1f} MiB")


if __name__ == "__main__":
    main()
