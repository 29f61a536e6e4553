"""Runtime provisioning end to end: jre is removed and extracted again from
jre.zip on every start, between the checks of the archive and of the
extracted java.exe. The previous jre is set aside into velmora.old-jre and
removed once the new one is extracted, while the JVM runs; the start ends
once it is gone."""

import os
import shutil
import stat
import subprocess

import pytest

from install import Installation
from zips import MSDOS, STORED, Entry, unix_attributes, write_zip

REMOVING = "removing existing JRE directory..."
EXTRACTING = "extracting JRE..."
PROMOTING = "move jar files from plugin/upgrade/* to plugin/ "
OLD_RUNTIMES = "velmora.old-jre"
NOT_REMOVED = "failed to remove old JRE directory, the next start tries again: "


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def runtime_entries(target, *extra):
    java = target.program("fake_jvm").read_bytes()
    return [Entry("bin/java.exe", java, attributes=unix_attributes(0o755)), *extra]


def repackage_with(inst, entries, broken=False):
    """A jre.zip of `entries`, and the starter packaged for it (for one
    that the extraction stops at when `broken`)."""
    write_zip(inst.root / "jre.zip", entries)
    inst.package(broken_runtime=broken)


def provisioning_lines(run):
    """What the start printed from the runtime provisioning to the plugin
    promotion, both included."""
    lines = run.lines
    first = next(i for i, line in enumerate(lines) if line in (REMOVING, EXTRACTING))
    return lines[first:lines.index(PROMOTING) + 1]


def fatal_line(run):
    return run.lines[-2]


def test_without_jre_it_extracts_without_removing(target, inst):
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert provisioning_lines(r) == [EXTRACTING, PROMOTING]
    assert (inst.root / "jre" / "bin" / ("java.exe")).is_file()
    assert inst.jvm_record() is not None


@pytest.mark.permission_bits
def test_an_existing_jre_is_replaced_whole_read_only_entries_included(target, inst):
    # The first start leaves a read-only file, as its archive says.
    repackage_with(inst, runtime_entries(
        target, Entry("lib/ro.txt", b"ro", method=STORED, system=MSDOS, attributes=0x01)))
    assert inst.run_starter(console=False).status == 0
    ro = inst.root / "jre" / "lib" / "ro.txt"
    assert not ro.stat().st_mode & stat.S_IWUSR
    stale = inst.root / "jre" / "lib" / "stale"
    stale.mkdir()
    (stale / "old.txt").write_text("from an earlier runtime")
    os.chmod(stale / "old.txt", 0o444)
    os.chmod(stale, 0o555)  # a read-only directory keeps its entries on the host

    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert provisioning_lines(r) == [REMOVING, EXTRACTING, PROMOTING]
    assert not stale.exists()
    assert ro.read_text() == "ro"
    assert not (inst.root / OLD_RUNTIMES).exists()
    assert not any(line.startswith(NOT_REMOVED) for line in r.lines)


def test_a_plain_file_named_jre_is_removed_too(target, inst):
    (inst.root / "jre").write_text("not a directory")
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert provisioning_lines(r) == [REMOVING, EXTRACTING, PROMOTING]
    assert (inst.root / "jre" / "bin" / "java.exe").is_file()


def leave_aside(inst, name):
    """A runtime as a killed start leaves it set aside, half removed."""
    half = inst.root / OLD_RUNTIMES / name / "lib"
    half.mkdir(parents=True)
    (half / "modules").write_bytes(b"m" * 1000)
    return half


def test_what_killed_starts_left_aside_goes_with_the_next_start(target, inst):
    assert inst.run_starter(console=False).status == 0
    leave_aside(inst, "1")
    leave_aside(inst, "2")
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert provisioning_lines(r) == [REMOVING, EXTRACTING, PROMOTING]
    assert not (inst.root / OLD_RUNTIMES).exists()
    assert (inst.root / "jre" / "bin" / "java.exe").is_file()
    assert inst.jvm_record() is not None


def test_where_jre_cannot_be_set_aside_it_is_removed_in_place(target, inst):
    # No directory can be made where a file stands; the file is the
    # system's own name, so it goes as well.
    assert inst.run_starter(console=False).status == 0
    (inst.root / OLD_RUNTIMES).write_text("in the way")
    stale = inst.root / "jre" / "stale.txt"
    stale.write_text("from an earlier runtime")
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert provisioning_lines(r) == [REMOVING, EXTRACTING, PROMOTING]
    assert not stale.exists()
    assert (inst.root / "jre" / "bin" / "java.exe").is_file()
    assert not (inst.root / OLD_RUNTIMES).exists()


def chattr(flag, path):
    return subprocess.run(["chattr", flag, str(path)], capture_output=True).returncode == 0


def test_a_failed_removal_aside_stops_no_start_and_a_later_one_finishes_it(target, inst):
    if target.name != "host" or os.geteuid() != 0 or not shutil.which("chattr"):
        pytest.skip("an immutable file needs chattr, run as root on the host")
    assert inst.run_starter(console=False).status == 0
    stuck = inst.root / "jre" / "lib" / "stuck.txt"
    stuck.parent.mkdir(exist_ok=True)
    stuck.write_text("immutable")
    if not chattr("+i", stuck):
        pytest.skip("the file system keeps no immutable flag")
    try:
        r = inst.run_starter(console=False)
    finally:
        left = inst.root / OLD_RUNTIMES / "1" / "lib" / "stuck.txt"
        chattr("-i", left if left.exists() else stuck)
    assert r.status == 0, r
    assert provisioning_lines(r) == [REMOVING, EXTRACTING, PROMOTING]
    assert inst.jvm_record() is not None
    told = f"{NOT_REMOVED}remove ../{OLD_RUNTIMES}/1/lib/stuck.txt: Operation not permitted"
    assert told in r.lines, r.stdout
    assert left.is_file()
    assert not stuck.exists()

    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert not (inst.root / OLD_RUNTIMES).exists()
    assert not any(line.startswith(NOT_REMOVED) for line in r.lines)


def keep_a_jre(inst):
    marker = inst.root / "jre" / "marker.txt"
    marker.parent.mkdir()
    marker.write_text("untouched")
    return marker


@pytest.mark.parametrize("damage, message", [
    ("missing", "err:  jre.zip not found: "),
    ("replaced", "err:  jre.zip failed the integrity check"),
])
def test_an_unusable_archive_stops_the_start_before_jre_is_touched(target, inst, damage, message):
    marker = keep_a_jre(inst)
    if damage == "missing":
        (inst.root / "jre.zip").unlink()
    else:
        write_zip(inst.root / "jre.zip", runtime_entries(target, Entry("extra.txt", b"x")))
    r = inst.run_starter(console=False)
    assert r.status == 2
    assert fatal_line(r).startswith(message), r.stdout
    assert REMOVING not in r.lines and EXTRACTING not in r.lines
    assert marker.read_text() == "untouched"
    assert inst.jvm_record() is None


def test_a_runtime_one_folder_deeper_leaves_no_java_and_stops(target, inst):
    write_zip(inst.root / "jre.zip", [Entry("jdk/" + e.name, e.data, attributes=e.attributes)
                                      for e in runtime_entries(target)])
    inst.package(nested_runtime=True)
    r = inst.run_starter(console=False)
    assert r.status == 2
    assert EXTRACTING in r.lines
    assert fatal_line(r).startswith("err:  java.exe not found: "), r.stdout
    assert (inst.root / "jre" / "jdk" / "bin" / "java.exe").is_file()
    assert inst.jvm_record() is None


def test_a_failed_extraction_names_its_cause(target, inst):
    repackage_with(inst, runtime_entries(target, Entry("../evil.txt", b"x")), broken=True)
    r = inst.run_starter(console=False)
    assert r.status == 2
    sep = target.sep
    assert fatal_line(r) == f"err:  failed to extract JRE: illegal file path: ..{sep}evil.txt"
    assert not (inst.root / "evil.txt").exists()
    assert (inst.root / "jre" / "bin" / "java.exe").is_file()


def test_a_bad_checksum_leaves_the_whole_file_and_stops(target, inst):
    data = b"0123456789" * 5000
    repackage_with(inst, runtime_entries(target, Entry("lib/bad.bin", data, crc=1)), broken=True)
    r = inst.run_starter(console=False)
    assert r.status == 2
    assert fatal_line(r) == 'err:  failed to extract JRE: zip: checksum error in "lib/bad.bin"'
    assert (inst.root / "jre" / "lib" / "bad.bin").read_bytes() == data


def test_new_files_get_the_execute_bits_of_their_entry_on_host(target, inst):
    if target.name != "host":
        pytest.skip("mode bits are the host stand-in's")
    repackage_with(inst, runtime_entries(
        target, Entry("bin/tool", b"#!/bin/sh\n", attributes=unix_attributes(0o4755))))
    assert inst.run_starter(console=False).status == 0
    mode = (inst.root / "jre" / "bin" / "tool").stat().st_mode
    assert mode & 0o111 == 0o111
    assert not mode & stat.S_ISUID


def test_a_file_held_open_in_jre_is_set_aside_or_stops_the_removal_in_place(target, inst):
    """Windows refuses to rename a directory while a file inside it is held
    open, and jre is removed in place, which fails on the held file; Wine
    renames it all the same, and the removal set aside fails instead, which
    stops no start. Either way nothing of the held file is lost, and a start
    after the hold removes it."""
    if target.name != "windows":
        pytest.skip("only Windows refuses to remove a file another process holds open")
    assert inst.run_starter(console=False).status == 0
    held = inst.root / "jre" / "lib" / "held.txt"
    held.parent.mkdir(exist_ok=True)
    held.write_text("held")
    spare = inst.root / "jre" / "spare.txt"
    spare.write_text("goes")
    holder = target.hold_open(held)
    try:
        r = inst.run_starter(console=False)
    finally:
        holder.release()
    if r.status == 0:
        left = inst.root / OLD_RUNTIMES / "1" / "lib" / "held.txt"
        # The removal waited for the hold as long as it may, then gave up.
        reported = f"{NOT_REMOVED}remove ..\\{OLD_RUNTIMES}\\1\\lib\\held.txt: Sharing violation."
        assert [line for line in r.lines if line.startswith(reported)], r.stdout
        assert left.read_text() == "held"
        assert not (inst.root / OLD_RUNTIMES / "1" / "spare.txt").exists()
        assert (inst.root / "jre" / "bin" / "java.exe").is_file()
        assert inst.jvm_record() is not None
    else:
        assert r.status == 2
        assert fatal_line(r).startswith("err:  failed to remove existing JRE directory: "), \
            r.stdout
        assert held.exists()
        assert not spare.exists()
        assert inst.jvm_record() is None

    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert not (inst.root / OLD_RUNTIMES).exists()
    assert not held.exists()
