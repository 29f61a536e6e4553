"""Black-box tests: the real programs, in installation trees built per test."""

import pytest

import harness
from harness import make_target

pytest_plugins = ["second_runs"]


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "permission_bits: meets permission bits, which root ignores; run once more "
        "as an ordinary user when the suite runs as root (tests/ordinary_user.sh)")


def pytest_addoption(parser):
    parser.addoption("--target", default="host", choices=["host", "windows"])
    parser.addoption("--build-dir", required=True)


@pytest.fixture(scope="session")
def target(request):
    t = make_target(request.config.getoption("--target"), request.config.getoption("--build-dir"))
    harness.report_log = t.build_dir / "e2e-reports.log"
    yield t
    t.close()
