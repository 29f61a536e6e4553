"""Black-box tests: the real programs, in installation trees built per test."""

import pytest

from harness import make_target


def pytest_addoption(parser):
    parser.addoption("--target", default="host", choices=["host", "windows"])
    parser.addoption("--build-dir", required=True)


@pytest.fixture(scope="session")
def target(request):
    t = make_target(request.config.getoption("--target"), request.config.getoption("--build-dir"))
    yield t
    t.close()
