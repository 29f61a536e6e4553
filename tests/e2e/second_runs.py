"""A pytest plugin that writes down each test that passed only on its second
run, one "e2e: <test id>" line to the file named by --second-runs-log, so
that a test which fails now and then (and passes once rerun) is still seen
at the end of the whole run."""


def pytest_addoption(parser):
    parser.addoption("--second-runs-log", default=None,
                     help="file to add the tests that passed only on a rerun to")


def pytest_configure(config):
    log = config.getoption("--second-runs-log")
    # Under pytest-xdist every report reaches the controlling process too:
    # only that one writes, so that each test is listed once.
    if log and not hasattr(config, "workerinput"):
        config.pluginmanager.register(SecondRuns(log), "second-runs-log")


class SecondRuns:
    def __init__(self, log):
        self.log = log
        self.rerun = set()

    def pytest_runtest_logreport(self, report):
        if report.outcome == "rerun":
            self.rerun.add(report.nodeid)
        elif report.when == "call" and report.passed and report.nodeid in self.rerun:
            with open(self.log, "a", encoding="utf-8") as log:
                log.write(f"e2e: {report.nodeid}\n")
