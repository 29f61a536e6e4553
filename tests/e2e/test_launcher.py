"""The upgrade launcher end to end: version step, hand-over, the whole chain."""

import os
import stat
import zipfile

import pytest

import zips
from install import Installation


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def write_package(inst, name, entries, task=None):
    """version/<name> from (entry name, bytes) pairs; the task file names it."""
    path = inst.root / "version" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        for entry, data in entries:
            # A fixed time, so one list of entries always gives the same bytes.
            z.writestr(zipfile.ZipInfo(entry, date_time=(2024, 1, 1, 0, 0, 0)), data)
    if task is not None:
        (inst.root / "version-task.txt").write_bytes(task)
    return path


def own_lines(target, inst, r):
    """The launcher's lines: up to the starter's first line."""
    lines = r.lines
    starter_first = lines.index(f"exePath : {target.native_path(inst.starter)}")
    return lines[:starter_first - len(target.console_preamble())]


def header(target, inst):
    return target.console_preamble() + [
        f"exePath : {target.native_path(inst.launcher)}",
        f"exeDir : {target.native_path(inst.root)}",
    ]


def test_plain_start_runs_the_chain_to_the_jvm(target, inst):
    r = inst.run_launcher(cwd=inst.root.parent)
    assert r.status == 0, r
    assert own_lines(target, inst, r) == header(target, inst) + [
        "version-task.txt not exist, skip", "disableQuickEdit"]
    assert r.lines[-2] == "fake jvm: 36 arguments, 84 bytes of input"
    assert "GetConsoleMode fail: " in r.stdout  # the starter reads the null device
    assert inst.jvm_record()["cwd"] == target.native_path(inst.root / "bin")


def test_pending_package_is_applied_over_the_root(target, inst):
    original_launcher = inst.launcher.read_bytes()
    (inst.root / "notes.txt").write_text("old")
    package = write_package(inst, "upgrade.zip", [
        ("launcher.exe", b"new launcher"),
        ("bin/launcher.exe", b"nested"),
        ("notes.txt", b"new"),
        ("plugin/upgrade/extra.jar", b"jar"),
    ], task=b"upgrade.zip")
    r = inst.run_launcher()
    assert r.status == 0, r
    ver = f"version{target.sep}upgrade.zip"
    assert own_lines(target, inst, r) == header(target, inst) + [
        "version-task.txt exist, read",
        f"versionZipPath is {ver}",
        f"extracting versionZip to {target.native_path(inst.root)}",
        "extract versionZip success, remove version-task.txt",
        "disableQuickEdit",
    ]
    assert inst.launcher.read_bytes() == original_launcher
    assert (inst.root / "bin" / "launcher.exe").read_bytes() == b"nested"
    assert (inst.root / "notes.txt").read_text() == "new"
    assert not (inst.root / "version-task.txt").exists()
    assert package.exists()
    # The plugin delivered by the package is promoted by the starter.
    assert (inst.root / "plugin" / "extra.jar").exists()


def test_a_package_with_a_program_in_front_is_applied(target, inst):
    """Self-extracting style: the archive's offsets count from where it
    begins, after the program in front of it; the running launcher is still
    left alone."""
    original_launcher = inst.launcher.read_bytes()
    package = write_package(inst, "sfx.zip", [("launcher.exe", b"new launcher"),
                                              ("notes.txt", b"from the package")],
                            task=b"sfx.zip")
    package.write_bytes(b"MZ" + bytes(4094) + package.read_bytes())
    r = inst.run_launcher()
    assert r.status == 0, r
    assert (inst.root / "notes.txt").read_bytes() == b"from the package"
    assert inst.launcher.read_bytes() == original_launcher
    assert not (inst.root / "version-task.txt").exists()


def test_an_entry_naming_the_running_launcher_in_another_case(target, inst):
    original_launcher = inst.launcher.read_bytes()
    other_case = "Launcher" + target.exe
    write_package(inst, "u.zip", [(other_case, b"other case"), ("a.txt", b"a")], task=b"u.zip")
    r = inst.run_launcher()
    assert r.status == 0, r
    assert (inst.root / "a.txt").exists()
    assert not (inst.root / "version-task.txt").exists()
    assert inst.launcher.read_bytes() == original_launcher
    if target.name == "host":  # a name of its own where letter case counts
        assert (inst.root / other_case).read_bytes() == b"other case"


# Names of the running launcher's own file that a package may carry: the file
# cannot be rewritten while it runs, so each must be left alone while the rest
# of the package is applied. A hard link is a name that only the file's
# identity gives away.
OWN_NAMES = {
    "its own name": lambda inst: inst.launcher.name,
    "a dot before it": lambda inst: "./" + inst.launcher.name,
    "a way through bin": lambda inst: "bin/../" + inst.launcher.name,
    "a hard link": lambda inst: hard_link(inst.launcher, inst.root / ("linked" + inst.target.exe)),
}


def hard_link(existing, link):
    os.link(existing, link)
    return link.name


@pytest.mark.parametrize("own_name", OWN_NAMES.values(), ids=OWN_NAMES.keys())
def test_an_entry_naming_the_running_launcher_leaves_it_alone(target, inst, own_name):
    original_launcher = inst.launcher.read_bytes()
    identity = inst.launcher.stat().st_ino
    entry = own_name(inst)
    write_package(inst, "u.zip", [("a.txt", b"a"), (entry, b"not a launcher"), ("z.txt", b"z")],
                  task=b"u.zip")
    r = inst.run_launcher()
    assert r.status == 0, r
    assert (inst.root / "a.txt").read_bytes() == b"a" and (inst.root / "z.txt").read_bytes() == b"z"
    assert not (inst.root / "version-task.txt").exists()
    assert inst.launcher.read_bytes() == original_launcher
    assert inst.launcher.stat().st_ino == identity
    assert (inst.root / entry).read_bytes() == original_launcher


@pytest.mark.parametrize("task", [b"upgrade.zip\n", b"upgrade.zip\r\n", b"\xef\xbb\xbfupgrade.zip",
                                  b"upgrade.zip\x00.old"])
def test_task_file_content_is_the_name_byte_for_byte(target, inst, task):
    write_package(inst, "upgrade.zip", [("a.txt", b"a")], task=task)
    r = inst.run_launcher()
    assert r.status == 0, r
    name = task.decode("utf-8")
    expected = f"versionZipPath is version{target.sep}{name}".split("\n")
    lines = own_lines(target, inst, r)
    at = lines.index("version-task.txt exist, read") + 1
    assert lines[at:at + len(expected)] == expected
    assert lines[at + len(expected)] == "versionZip not found"
    assert (inst.root / "version-task.txt").read_bytes() == task
    assert not (inst.root / "a.txt").exists()


def test_empty_task_file_names_the_version_directory(target, inst):
    (inst.root / "version-task.txt").write_bytes(b"")
    r = inst.run_launcher()
    assert r.status == 0, r
    assert own_lines(target, inst, r)[-3:] == [
        "versionZipPath is version", "versionZip not found", "disableQuickEdit"]

    # A folder is no archive: the package is left pending and the installed
    # version starts.
    (inst.root / "version").mkdir()
    r = inst.run_launcher(console=False)
    assert r.status == 0, r
    refusal = r.lines[r.lines.index("versionZipPath is version") + 2:][:2]
    assert refusal[0].startswith("err:  failed to extract versionZip: ")
    assert refusal[1] == "disableQuickEdit"
    assert (inst.root / "version-task.txt").exists()
    assert inst.jvm_record() is not None


def test_package_in_a_sub_directory_of_version(target, inst):
    write_package(inst, "2024/upgrade.zip", [("a.txt", b"a")], task=b"2024/upgrade.zip")
    r = inst.run_launcher()
    assert r.status == 0, r
    assert f"versionZipPath is version{target.sep}2024{target.sep}upgrade.zip" in r.lines
    assert (inst.root / "a.txt").read_bytes() == b"a"


def test_traversal_entry_leaves_the_package_unapplied_and_the_task(target, inst, tmp_path):
    write_package(inst, "bad.zip", [("first.txt", b"1"), ("../evil.txt", b"x"), ("last.txt", b"3")],
                  task=b"bad.zip")
    r = inst.run_launcher(console=False)
    assert r.status == 0, r
    evil = target.native_path(tmp_path / "evil.txt")
    at = r.lines.index(f"extracting versionZip to {target.native_path(inst.root)}")
    assert r.lines[at + 1:at + 3] == [
        f"err:  failed to extract versionZip: illegal file path: {evil}", "disableQuickEdit"]
    assert not (inst.root / "first.txt").exists()
    assert not (inst.root / "last.txt").exists() and not (tmp_path / "evil.txt").exists()
    assert (inst.root / "version-task.txt").exists()
    assert inst.jvm_record() is not None


def test_read_only_task_file_is_deleted(target, inst):
    write_package(inst, "u.zip", [("a.txt", b"a")], task=b"u.zip")
    os.chmod(inst.root / "version-task.txt", stat.S_IRUSR)
    r = inst.run_launcher()
    assert r.status == 0, r
    assert not (inst.root / "version-task.txt").exists()


def test_starter_fatal_stop_reaches_the_launcher_which_waits_once(target, inst):
    (inst.root / "target" / "velmora.jar").write_bytes(b"tampered")
    running = target.start_on_console(inst.launcher, cwd=inst.root, env=inst.env())
    assert running.still_running_after(1.0)
    r = running.type_and_wait(b"\n")
    assert r.status == 2
    assert r.lines[-3:] == ["err:  application archive failed the integrity check",
                            "err:  exit status 2", ""]


def test_jvm_failure_ends_both_programs(target, inst):
    r = inst.run_launcher(exit_status=1, typed=b"\n")
    assert r.status == 2
    assert r.lines[-4:] == ["fake jvm: 36 arguments, 84 bytes of input", "err:  exit status 1",
                            "err:  exit status 2", ""]


# The upgrade's journal and its folder, which a proven version keeps until
# the next start: what they hold tells how each run went.
JOURNAL = {("version", "setaside"), ("version", "setaside", "journal")}


def tree(root):
    """Every file and directory with its bytes, but the runtime, the starter
    (packaged afresh, with a salt of its own, per installation) and the
    upgrade's journal."""
    def kept(rel):
        return ("jre" not in rel.parts and not rel.name.startswith("velmora")
                and rel.parts not in JOURNAL)
    return {str(p.relative_to(root)): (p.read_bytes() if p.is_file() else None)
            for p in sorted(root.rglob("*")) if kept(p.relative_to(root))}


def test_a_refused_upgrade_is_applied_whole_at_the_next_start(target, tmp_path):
    entries = [("a.txt", b"a"), ("data/blocked.txt", b"b"), ("z.txt", b"z")]
    clean = Installation(target, tmp_path / "clean" / "root").lay_out(password="A" * 50)
    write_package(clean, "u.zip", entries, task=b"u.zip")
    assert clean.run_launcher().status == 0

    broken = Installation(target, tmp_path / "broken" / "root").lay_out(password="A" * 50)
    write_package(broken, "u.zip", entries, task=b"u.zip")
    (broken.root / "data" / "blocked.txt").mkdir(parents=True)
    r = broken.run_launcher(console=False)
    assert r.status == 0 and (broken.root / "version-task.txt").exists()
    assert not (broken.root / "a.txt").exists()
    (broken.root / "data" / "blocked.txt").rmdir()
    assert broken.run_launcher().status == 0

    assert tree(broken.root) == tree(clean.root)


# A read-only file of an earlier release, met by a package that was refused
# at first: it is rewritten once the package applies, and stays read-only.
@pytest.mark.permission_bits
def test_a_refused_upgrade_rewrites_the_read_only_files_it_meets(target, inst):
    entries = [zips.Entry("a.txt", b"a"), zips.Entry("ro.txt", b"new", system=zips.MSDOS,
                                                     attributes=0x01),
               zips.Entry("data/blocked.txt", b"b"), zips.Entry("z.txt", b"z")]
    (inst.root / "version").mkdir()
    zips.write_zip(inst.root / "version" / "u.zip", entries)
    (inst.root / "version-task.txt").write_bytes(b"u.zip")
    (inst.root / "data" / "blocked.txt").mkdir(parents=True)
    (inst.root / "ro.txt").write_bytes(b"from an earlier release, longer")
    os.chmod(inst.root / "ro.txt", 0o444)
    assert inst.run_launcher(console=False).status == 0
    assert (inst.root / "ro.txt").read_bytes() == b"from an earlier release, longer"

    (inst.root / "data" / "blocked.txt").rmdir()
    r = inst.run_launcher()
    assert r.status == 0, r
    assert (inst.root / "ro.txt").read_bytes() == b"new"
    assert not (inst.root / "ro.txt").stat().st_mode & stat.S_IWUSR
    assert (inst.root / "z.txt").read_bytes() == b"z"
    assert not (inst.root / "version-task.txt").exists()


def windows_only(target):
    if target.name != "windows":
        pytest.skip("a Windows file system behaviour")


def test_a_task_file_that_cannot_be_deleted_stops_the_launcher(target, inst):
    windows_only(target)
    from wine import FileHolder
    write_package(inst, "u.zip", [("a.txt", b"a")], task=b"u.zip")
    task = inst.root / "version-task.txt"
    holder = FileHolder(target.command(target.program("hold_file"), [task, "share-read"]))
    try:
        r = inst.run_launcher(console=False)
    finally:
        holder.release()
    assert r.status == 2
    remove_fail, fatal = r.lines[-3:-1]
    assert remove_fail.startswith("version-task.txt remove fail: ")
    reason = remove_fail[len("version-task.txt remove fail: "):]
    assert fatal == f"err:  failed to extract versionZip: {reason}"
    assert task.exists() and (inst.root / "a.txt").exists()
    assert inst.jvm_record() is None


def test_a_launcher_at_a_drive_root_refuses_the_package(target, inst):
    windows_only(target)
    write_package(inst, "u.zip", [("launcher.exe", b"skipped"), ("a.txt", b"a")], task=b"u.zip")
    drive = target.prefix / "dosdevices" / "y:"
    drive.symlink_to(inst.root)
    try:
        r = target.run("Y:\\launcher.exe", cwd=inst.root.parent, env=inst.env(), console=False)
    finally:
        drive.unlink()
    assert r.status == 0, r
    expected = target.console_preamble() + [
        "exePath : Y:\\launcher.exe", "exeDir : Y:\\", "version-task.txt exist, read",
        "versionZipPath is version\\u.zip", "extracting versionZip to Y:\\",
        "err:  failed to extract versionZip: illegal file path: Y:\\a.txt", "disableQuickEdit"]
    assert r.lines[:len(expected)] == expected
    assert (inst.root / "version-task.txt").exists() and not (inst.root / "a.txt").exists()
    assert inst.jvm_record() is not None
