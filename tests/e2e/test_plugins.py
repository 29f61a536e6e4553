"""Plugin promotion end to end: archives waiting in plugin/upgrade move into
plugin on every start, in byte order of their names."""

import pytest

from install import Installation

PROMOTING = "move jar files from plugin/upgrade/* to plugin/ "


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def upgrade_dir(inst):
    return inst.root / "plugin" / "upgrade"


def deliver(inst, *names, directories=()):
    upgrade_dir(inst).mkdir(parents=True, exist_ok=True)
    for name in names:
        (upgrade_dir(inst) / name).write_text(f"new {name}")
    for name in directories:
        (upgrade_dir(inst) / name).mkdir()


def renamed(target, name):
    sep = target.sep
    return f"renamed: ..{sep}plugin{sep}upgrade{sep}{name} -> ..{sep}plugin{sep}{name}"


def promotion_lines(run):
    """The promotion's line and everything after it up to the JVM's output."""
    lines = run.lines
    start = lines.index(PROMOTING)
    end = next((i for i in range(start + 1, len(lines))
                if not lines[i].startswith("renamed: ")), len(lines))
    return lines[start:end]


def test_lower_case_jar_files_move_in_byte_order(target, inst):
    deliver(inst, "b.jar", "A.jar", "c.JAR", "notes.txt", directories=["old.jar"])
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert promotion_lines(r) == [PROMOTING, renamed(target, "A.jar"), renamed(target, "b.jar")]
    plugin = inst.root / "plugin"
    assert (plugin / "A.jar").read_text() == "new A.jar"
    assert (plugin / "b.jar").read_text() == "new b.jar"
    assert sorted(p.name for p in upgrade_dir(inst).iterdir()) == ["c.JAR", "notes.txt",
                                                                   "old.jar"]


def test_an_archive_of_the_same_name_is_replaced(target, inst):
    deliver(inst, "a.jar")
    (inst.root / "plugin" / "a.jar").write_text("old a.jar")
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert promotion_lines(r) == [PROMOTING, renamed(target, "a.jar")]
    assert (inst.root / "plugin" / "a.jar").read_text() == "new a.jar"
    assert not (upgrade_dir(inst) / "a.jar").exists()


@pytest.mark.parametrize("missing", ["plugin/upgrade", "plugin"])
def test_without_either_directory_nothing_moves_and_the_start_goes_on(target, inst, missing):
    if missing == "plugin/upgrade":
        (inst.root / "plugin").mkdir()
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert promotion_lines(r) == [PROMOTING]
    assert inst.jvm_record() is not None


def test_a_file_named_plugin_moves_nothing(target, inst):
    (inst.root / "plugin").write_text("not a directory")
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert promotion_lines(r) == [PROMOTING]


def test_a_directory_in_the_way_stops_the_start_and_the_next_start_finishes(target, inst):
    deliver(inst, "Z.jar", "a.jar", "b.jar")
    blocker = inst.root / "plugin" / "a.jar"
    blocker.mkdir()
    r = inst.run_starter(console=False)
    assert r.status == 2
    sep = target.sep
    old = f"..{sep}plugin{sep}upgrade{sep}a.jar".replace("\\", "\\\\")
    new = f"..{sep}plugin{sep}a.jar".replace("\\", "\\\\")
    assert r.lines[-3] == renamed(target, "Z.jar")
    assert r.lines[-2].startswith(f'err:  move fail: rename fail "{old}" -> "{new}": '), r.stdout
    assert inst.jvm_record() is None
    assert (inst.root / "plugin" / "Z.jar").exists()
    assert sorted(p.name for p in upgrade_dir(inst).iterdir()) == ["a.jar", "b.jar"]

    blocker.rmdir()
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert promotion_lines(r) == [PROMOTING, renamed(target, "a.jar"), renamed(target, "b.jar")]
