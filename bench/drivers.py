"""Where the benchmarks' C++ drivers come from: the host's built in Release,
without sanitizers, in build/bench; the windows one from a windows build,
run under Wine in that build's prefix."""

import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "bench"


def host_driver(target):
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DVELMORA_SANITIZE=OFF",
                    "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(BUILD), "-j2", "--target", target],
                   check=True, stdout=subprocess.DEVNULL)
    return [str(BUILD / "bench" / target)]


def windows_driver(build, target):
    build = build.resolve()
    runner = ROOT / "tests" / "wine" / "run.sh"
    return [str(runner), str(build / "wine"), str(build / "bench" / f"{target}.exe")]
