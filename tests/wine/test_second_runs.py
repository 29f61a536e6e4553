"""The reruns that Wine's one-off failures need, simulated without Wine: each
test that passed only on its second run (a unit test that run_gtest.sh runs
again, a black-box test that pytest reruns, a ctest entry that ctest_twice.sh
runs again) must end up in second-runs.log, and second_runs.sh shows it;
a test that passed at once, or failed twice, must not."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
E2E = HERE.parent / "e2e"

# A command that fails the first time it runs with a given marker file and
# passes from then on.
FLAKY = 'if [ -e "$1" ]; then exit 0; fi; touch "$1"; exit 1'


def logged(build):
    log = build / "second-runs.log"
    return log.read_text().splitlines() if log.exists() else []


def run_gtest(tmp_path, first, second):
    """run_gtest.sh beside a stand-in for run.sh whose first and second
    runs print `first` and `second` (a line and a status)."""
    wine = tmp_path / "wine-scripts"
    wine.mkdir(exist_ok=True)
    shutil.copy(HERE / "run_gtest.sh", wine)
    (wine / "run.sh").write_text(
        "#!/usr/bin/env bash\n"
        f'if [ -e "{tmp_path}/ran" ]; then echo "{second[0]}"; exit {second[1]}; fi\n'
        f'touch "{tmp_path}/ran"; echo "{first[0]}"; exit {first[1]}\n')
    (wine / "run.sh").chmod(0o755)
    build = tmp_path / "build"
    build.mkdir(exist_ok=True)
    p = subprocess.run(["bash", str(wine / "run_gtest.sh"), str(build / "wine"), "unit_tests.exe",
                        "--gtest_filter=Suite.Case"], capture_output=True, text=True)
    return p.returncode, logged(build)


MAIN = "Running main() from gtest_main.cc"


def test_a_unit_test_that_wine_failed_to_run_once_is_listed(tmp_path):
    assert run_gtest(tmp_path, ("", 1), (MAIN, 0)) == (
        0, ["unit: unit_tests.exe --gtest_filter=Suite.Case"])


@pytest.mark.parametrize("first, second, status", [
    ((MAIN, 1), (MAIN, 0), 1),  # the test's own failure: no second run
    (("", 1), ("", 3), 3),  # Wine failed twice
    ((MAIN, 0), (MAIN, 1), 0),  # passed at once
], ids=["failed as a test", "failed twice", "passed at once"])
def test_unit_tests_that_fail_as_tests_or_twice_or_pass_at_once_are_not_listed(
        tmp_path, first, second, status):
    assert run_gtest(tmp_path, first, second) == (status, [])


def test_a_black_box_test_that_passed_when_rerun_is_listed(tmp_path):
    (tmp_path / "test_cases.py").write_text(
        "from pathlib import Path\n"
        "def flaky(name):\n"
        "    marker = Path(__file__).parent / name\n"
        "    if not marker.exists():\n"
        "        marker.touch()\n"
        "        raise AssertionError('no exit after 60 s')\n"
        "def test_flaky():\n"
        "    flaky('flaky')\n"
        "def test_steady():\n"
        "    pass\n"
        "def test_broken():\n"
        "    raise AssertionError('no exit after 60 s')\n")
    log = tmp_path / "second-runs.log"
    p = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                        "-p", "second_runs", "--reruns", "1", "--only-rerun", "no exit after",
                        f"--second-runs-log={log}", "test_cases.py"],
                       cwd=tmp_path, env={**os.environ, "PYTHONPATH": str(E2E)},
                       capture_output=True, text=True)
    assert p.returncode == 1, p.stdout
    assert "1 failed, 2 passed, 2 rerun" in p.stdout
    assert logged(tmp_path) == ["e2e: test_cases.py::test_flaky"]


def ctest_project(tmp_path, tests):
    """A configured CMake project with the tests {name: shell command}."""
    source = tmp_path / "source"
    source.mkdir()
    lines = ["cmake_minimum_required(VERSION 3.25)", "project(reruns NONE)", "enable_testing()"]
    lines += [f"add_test(NAME {name} COMMAND sh -c [[{command}]] sh {tmp_path}/{name}.marker)"
              for name, command in tests.items()]
    (source / "CMakeLists.txt").write_text("\n".join(lines) + "\n")
    build = tmp_path / "build"
    subprocess.run(["cmake", "-S", source, "-B", build], check=True, capture_output=True)
    return build


def ctest_twice(build):
    return subprocess.run(["bash", HERE / "ctest_twice.sh", build, "--test-dir", build],
                          capture_output=True, text=True)


def test_a_ctest_entry_that_passed_when_run_again_is_listed_and_old_logs_go(tmp_path):
    build = ctest_project(tmp_path, {"flaky": FLAKY, "steady": "exit 0"})
    for old in ["second-runs.log", "wine-reruns.log", "e2e-reports.log"]:
        (build / old).write_text("from an earlier run\n")
    assert ctest_twice(build).returncode == 0
    assert logged(build) == ["ctest: flaky"]
    assert not (build / "wine-reruns.log").exists() and not (build / "e2e-reports.log").exists()

    shown = subprocess.run(["bash", HERE / "second_runs.sh", build], capture_output=True,
                           text=True).stdout
    assert shown.endswith("\n  ctest: flaky\n")
    assert "second run" in shown


def test_a_ctest_entry_that_fails_twice_fails_the_run_and_is_not_listed(tmp_path):
    build = ctest_project(tmp_path, {"broken": "exit 1", "steady": "exit 0"})
    assert ctest_twice(build).returncode != 0
    assert logged(build) == []
    shown = subprocess.run(["bash", HERE / "second_runs.sh", build], capture_output=True,
                           text=True).stdout
    assert shown == "\nNo windows test passed only on a second run.\n"
