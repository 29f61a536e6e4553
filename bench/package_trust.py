#!/usr/bin/python3
"""Times the launcher's check of a version package's signature beside the
extraction check it always makes before its first write, on one target.

The package brings a 60 MB jre.zip (its data random, as a runtime archive's
deflated data is), a starter trusting the signing key, and 500 small files;
it is made and signed once with the tool, and the installation's starter
trusts the key. Both checks run on the same open archive in every round,
after a sync; printed: the median time of each and their ratio.

  /usr/bin/python3 bench/package_trust.py [--rounds 7] [--work DIR]
  /usr/bin/python3 bench/package_trust.py --windows build/windows [--rounds 7]

The host driver and tool are built in Release, without sanitizers, in
build/bench; the windows driver and starter are those of the given windows
build, run under Wine in that build's prefix (the host's tool packages them).

Measured on the development machine (15 cores shared with other builds, load
about 20 to 26, the package in the system's cache), medians of 5 rounds:
                          extraction check   signature check
  host                          15 ms             66 ms (4.3 x)
  Wine                          22 ms            607 ms (27 x)
The signature check reads every signed entry's data once more and takes its
SHA-256: on the host libcrypto's hashing is most of its 66 ms, about 1.1 ms a
megabyte. Under Wine the SHA-256 of Wine's own bcrypt.dll, far slower than
Windows' own, is nearly all of it; the cost on Windows is for Windows to show.
Verifying the signature itself costs well under a millisecond.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import zipfile
from pathlib import Path

from drivers import BUILD, host_driver, windows_driver

RUNTIME_SIZE = 60 << 20
SMALL_FILES = 500
PASSWORD = "Zq3+Y=_w8Kd0pLm2Nn4Bb6Vv8Cc0Xx2Zz4Aa6Ss8Dd0Ff2Gg4H"


def tool(*args):
    done = subprocess.run([str(BUILD / "stage" / "tools" / "velmora-package"), *map(str, args)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"velmora-package failed: {done.stderr}")
    return done.stdout


def make_runtime(path):
    rng = random.Random(20270102)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.writestr("bin/java.exe", b"stand-in")
        z.writestr("lib/modules", rng.randbytes(RUNTIME_SIZE))


def lay_out(work, starter):
    """The signing key, the installation trusting it and the signed package."""
    shutil.rmtree(work, ignore_errors=True)
    (work / "delivery" / "app").mkdir(parents=True)
    (work / "password").write_text(PASSWORD)
    tool("keygen", "--private-key", work / "key.pem", "--public-key", work / "key.pub")
    make_runtime(work / "delivery" / "jre.zip")
    rng = random.Random(7)
    for i in range(SMALL_FILES):
        (work / "delivery" / "app" / f"f{i:03d}.txt").write_bytes(rng.randbytes(2000))
    root = work / "root"
    (root / "bin").mkdir(parents=True)
    (root / "target").mkdir()
    (root / "target" / "velmora.jar").write_bytes(b"PK\x05\x06" + b"\0" * 18)
    tool("--starter", starter, "--output", root / "bin" / starter.name, "--password-file",
         work / "password", "--app-archive", root / "target" / "velmora.jar",
         "--runtime-archive", work / "delivery" / "jre.zip", "--update-key", work / "key.pub")
    package = work / "velmora-2.0.0.zip"
    tool("version-package", "--from", work / "delivery", "--output", package,
         "--starter", starter, "--password-file", work / "password",
         "--update-key", work / "key.pub", "--app-archive", root / "target" / "velmora.jar",
         "--signing-key", work / "key.pem", "--release", "2.0.0")
    return package, root


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work", type=Path, default=BUILD / "package-trust")
    parser.add_argument("--windows", type=Path, metavar="BUILD_DIR",
                        help="time the windows driver of this build under Wine")
    args = parser.parse_args()

    host = host_driver("package_trust_bench")
    host_driver("velmora-package")
    host_driver("velmora")
    if args.windows:
        driver = windows_driver(args.windows, "package_trust_bench")
        starter = args.windows.resolve() / "stage" / "bin" / "velmora.exe"
    else:
        driver, starter = host, BUILD / "stage" / "bin" / "velmora"
    package, root = lay_out(args.work.resolve(), starter)

    checks, signatures = [], []
    for _ in range(args.rounds):
        os.sync()
        done = subprocess.run([*driver, str(package), str(root)], capture_output=True)
        if done.returncode != 0:
            sys.exit(f"failed: {done.stderr.decode(errors='replace')}")
        check, signature = map(float, done.stdout.decode().split()[-2:])
        checks.append(check)
        signatures.append(signature)
    target = "windows (Wine)" if args.windows else "host"
    check, signature = statistics.median(checks), statistics.median(signatures)
    print(f"{target}: package of {package.stat().st_size >> 20} MB, median of {args.rounds} "
          f"rounds: extraction check {check:6.0f} ms, signature check {signature:6.0f} ms "
          f"({signature / check:4.2f} x)")


if __name__ == "__main__":
    main()
