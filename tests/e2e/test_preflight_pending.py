"""verify judges the settings and the plugins as the pending package leaves
them: a package that brings config.yaml replaces the operator's, and one that
brings plugin archives or directories changes what the promotion meets. Each
finding is then printed by a real start, or by the launcher that refuses the
package where it foresees the start's stop."""

import pytest

from install import Installation
from test_preflight import (failures, lines_of, predicted_stop, refused_as_foreseen, verify,
                            write_package)
from zips import Entry

SETTINGS = "the settings in config.yaml load after the pending upgrade"
PLUGINS = "the plugin archives in plugin/upgrade can be promoted after the pending upgrade"


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def prepare(inst, case):
    if case == "a bad config.yaml":
        write_package(inst, "u.zip", [Entry("config.yaml", b"Xmx: '2048m['\n")])
    elif case == "an archive meeting a directory":
        (inst.root / "plugin" / "extra.jar").mkdir(parents=True)
        write_package(inst, "u.zip", [Entry("plugin/upgrade/extra.jar", b"jar")])
    elif case == "a directory meeting an archive":
        (inst.root / "plugin" / "upgrade").mkdir(parents=True)
        (inst.root / "plugin" / "upgrade" / "extra.jar").write_bytes(b"jar")
        write_package(inst, "u.zip", [Entry("plugin/extra.jar/", b"")])
    else:
        raise AssertionError(case)


@pytest.mark.parametrize("case, check", [
    ("a bad config.yaml", SETTINGS),
    ("an archive meeting a directory", PLUGINS),
    ("a directory meeting an archive", PLUGINS),
])
def test_a_package_that_would_stop_the_starter_fails_verify(target, inst, case, check):
    prepare(inst, case)
    r = verify(target, inst)
    assert r.status == 1, r
    failed = [line for line in failures(r) if line.startswith("FAILED  ")]
    assert len(failed) == 1 and failed[0].startswith(f"FAILED  {check}: "), r.stdout
    stop = predicted_stop(failed[0])
    assert (inst.root / "version-task.txt").exists(), "verify changed the installation"

    if check == SETTINGS:
        # Foreseen by the launcher, which refuses the package before writing.
        refused_as_foreseen(inst, failed[0])
        return
    # The new version stops where verify said, and is put back: the
    # installed version starts in the same run.
    started = inst.run_launcher(console=False)
    assert started.status == 0, started
    assert "extract versionZip success, remove version-task.txt" in started.lines
    at = next(i for i, line in enumerate(started.lines) if line.startswith(stop))
    assert "err:  the new version did not start: exit status 2" in started.lines[at:], started
    assert inst.jvm_record() is not None


def test_settings_and_plugins_the_package_mends_pass(target, inst):
    (inst.root / "config.yaml").write_text("logLevel: verbose\n")
    (inst.root / "plugin" / "upgrade").mkdir(parents=True)
    (inst.root / "plugin" / "upgrade" / "extra.jar").write_bytes(b"old")
    write_package(inst, "u.zip", [Entry("config.yaml", b"Xmx: 256m\n"),
                                  Entry("plugin/extra.jar", b"installed"),
                                  Entry("plugin/upgrade/more.jar", b"more")])
    r = verify(target, inst)
    assert r.status == 0, r
    assert failures(r) == [], r.stdout
    assert f"ok      {SETTINGS} (the package brings its own)" in lines_of(r)
    assert f"ok      {PLUGINS}" in lines_of(r)

    started = inst.run_launcher(console=False)
    assert started.status == 0, started
    assert (inst.root / "plugin" / "extra.jar").read_bytes() == b"old"
    assert (inst.root / "plugin" / "more.jar").read_bytes() == b"more"
