"""Paths and names as Windows sees them: the launcher started through an
extended-length path, entry names that Windows diverts, a deep installation."""

import pytest

from install import Installation
from test_launcher import write_package


def windows_only(target):
    if target.name != "windows":
        pytest.skip("a Windows path rule")


def test_a_launcher_started_through_an_extended_path_keeps_its_volume(target, tmp_path):
    windows_only(target)
    inst = Installation(target, tmp_path / "root").lay_out()
    write_package(inst, "u.zip", [("a.txt", b"a")], task=b"u.zip")
    extended = "\\\\?\\" + target.native_path(inst.launcher)
    r = target.run(extended, cwd=tmp_path, env=inst.env(), console=False)
    assert r.status == 0, r
    # Windows reports the path it was started through; Wine reports it
    # without the prefix. The directory keeps the volume either way.
    exe_path, exe_dir = r.lines[len(target.console_preamble()):][:2]
    plain = target.native_path(inst.launcher)
    assert exe_path in (f"exePath : {extended}", f"exePath : {plain}")
    root = exe_path[len("exePath : "):-len("\\launcher.exe")]
    assert exe_dir == f"exeDir : {root}"
    assert f"extracting versionZip to {root}" in r.lines
    assert (inst.root / "a.txt").read_bytes() == b"a"
    assert not (inst.root / "version-task.txt").exists()
    assert inst.jvm_record()["cwd"] == target.native_path(inst.root / "bin")


# Windows would send each of these to a device, a data stream or the name
# without its trailing dot or space.
DIVERTED = ["CON", "logs/NUL.txt", "notes.txt:hidden", "readme.", "docs /x.txt", "Com1.log",
            "lpt\u00b9"]


@pytest.mark.parametrize("name", DIVERTED)
def test_an_entry_that_windows_diverts_leaves_the_upgrade_unapplied(target, tmp_path, name):
    inst = Installation(target, tmp_path / "root").lay_out()
    write_package(inst, "u.zip", [("first.txt", b"1"), (name, b"x"), ("last.txt", b"3")],
                  task=b"u.zip")
    r = inst.run_launcher(typed=b"\n", console=target.name == "windows")
    if target.name != "windows":
        # Ordinary names on a POSIX file system.
        assert r.status == 0, r
        assert (inst.root / name).read_bytes() == b"x"
        return
    # Refused before anything is written; the installed version starts.
    assert r.status == 0, r
    refused = target.native_path(inst.root) + "\\" + name.replace("/", "\\")
    assert f"err:  failed to extract versionZip: illegal file path: {refused}" in r.lines
    assert not (inst.root / "first.txt").exists()
    assert not (inst.root / "last.txt").exists()
    assert (inst.root / "version-task.txt").exists()
    assert inst.jvm_record() is not None


# Wine starts no program from a directory beyond 260 characters, so the
# programs stay where they are and the files below them go deep.
DEEP = "/".join(["level-" + "d" * 40] * 7)


def test_files_beyond_300_characters_are_written_replaced_and_removed(target, tmp_path):
    inst = Installation(target, tmp_path / "root").lay_out(runtime_extra=[(DEEP + "/lib.txt", b"r")])
    write_package(inst, "u.zip", [(DEEP + "/new.txt", b"new"), (DEEP + "/plugin.jar", b"jar")],
                  task=b"u.zip")
    assert len(target.native_path(inst.root / DEEP / "new.txt")) > 300
    (inst.root / DEEP).mkdir(parents=True)
    (inst.root / DEEP / "new.txt").write_bytes(b"old")
    for _ in range(2):  # the second start removes the deep runtime and extracts it again
        r = inst.run_launcher(console=False)
        assert r.status == 0, r
        assert inst.jvm_record() is not None
    assert (inst.root / DEEP / "new.txt").read_bytes() == b"new"
    assert (inst.root / DEEP / "plugin.jar").read_bytes() == b"jar"
    assert not (inst.root / "version-task.txt").exists()
    assert (inst.root / "jre" / DEEP / "lib.txt").read_bytes() == b"r"
