"""Files that other programs hold for a moment (virus scanners, the search
indexer, backup agents, preview panes): a start or an upgrade waits for
them, and past the wait stops naming the held file, leaving what a later
start finishes. Each brief hold ends as soon as the start has said what it
waits for, a second into its wait."""

import time
import zipfile

import pytest

from install import Installation

HELD = "lib/part0/f0.dat"
OLD_RUNTIMES = "velmora.old-jre"


@pytest.fixture
def inst(target, tmp_path):
    if target.name != "windows":
        pytest.skip("only Windows lets a program hold a file against others")
    inst = Installation(target, tmp_path / "root").lay_out(
        runtime_extra=[(HELD, b"runtime data"), ("lib/part0/f1.dat", b"more")])
    assert inst.run_starter(console=False).status == 0
    return inst


def waiting_line(path):
    return f"waiting for {path}, held by another program"


def run_through_brief_hold(inst, program, held, modes, waited):
    """Runs `program` while `held` is held, until it says it waits for one
    of the paths `waited` (or for the one); then lets go. Returns the run and
    the path it waited for."""
    holder = inst.target.hold(held, *modes)
    paths = [waited] if isinstance(waited, str) else waited
    try:
        running = inst.target.start_on_console(program, cwd=inst.root.parent, env=inst.env())
        line = running.await_any_line([waiting_line(path) for path in paths])
    finally:
        holder.release()
    return running.type_and_wait(), line


def in_runtime(relative):
    """Where a start meets a path of the previous runtime: in place, where
    the system refuses to rename a folder with a file held inside (Windows),
    or in the folder it was set aside into (Wine renames it all the same)."""
    return [rf"..\jre{relative}", rf"..\{OLD_RUNTIMES}\1{relative}"]


# Where Wine waits: it keeps the name of a file deleted while another
# program holds it with delete sharing, and of a folder too, until the hold
# ends; the folder above waits for them. Windows 10 1809 and later on NTFS
# take such names away at once, and the start does not wait for them at all.
@pytest.mark.parametrize("held, modes, waited", [
    (HELD, ["share-all"], r"\lib\part0"),
    (HELD, ["share-read"], r"\lib\part0\f0.dat"),
    ("lib", ["folder", "share-all"], ""),
    ("lib", ["folder"], r"\lib"),
], ids=["file-shared-for-deletion", "file-not-shared-for-deletion", "folder-shared",
        "folder-not-shared"])
def test_a_start_waits_for_a_brief_hold_in_the_runtime(target, inst, held, modes, waited):
    r, line = run_through_brief_hold(inst, inst.starter, inst.root / "jre" / held, modes,
                                     in_runtime(waited))
    assert r.status == 0, r
    assert r.lines.count(line) == 1
    assert (inst.root / "jre" / HELD).read_bytes() == b"runtime data"
    assert not (inst.root / OLD_RUNTIMES).exists()
    assert inst.jvm_record() is not None


def test_an_upgrade_waits_for_a_brief_hold_of_a_file_it_replaces(target, inst):
    readme = inst.root / "docs" / "readme.txt"
    readme.parent.mkdir()
    readme.write_text("old")
    package = inst.root / "version" / "u.zip"
    package.parent.mkdir()
    with zipfile.ZipFile(package, "w") as z:
        z.writestr("docs/readme.txt", b"new")
    (inst.root / "version-task.txt").write_bytes(b"u.zip")
    r, _ = run_through_brief_hold(inst, inst.launcher, readme, ["share-read"],
                                  target.native_path(readme))
    assert r.status == 0, r
    assert readme.read_text() == "new"
    assert not (inst.root / "version-task.txt").exists()
    assert inst.jvm_record() is not None


def test_a_hold_past_the_wait_stops_the_start_naming_the_file(target, inst):
    holder = target.hold(inst.root / "jre" / HELD, "share-read")
    try:
        started = time.monotonic()
        r = inst.run_starter(console=False)
        took = time.monotonic() - started
    finally:
        holder.release()
    assert took < 30
    if r.status == 0:
        # Set aside (Wine): the start went on, and the removal beside it gave
        # up on the held file, for the next start to finish.
        aside = rf"..\{OLD_RUNTIMES}\1\lib\part0\f0.dat"
        assert r.lines.count(waiting_line(aside)) == 1
        failed = [line for line in r.lines
                  if line.startswith("failed to remove old JRE directory, the next start tries "
                                     f"again: remove {aside}: ")]
        assert len(failed) == 1, r
        reported = failed[0]
        assert inst.jvm_record() is not None
    else:
        # Removed in place (Windows refuses the rename): the start stops.
        assert r.status == 2
        assert r.lines.count(waiting_line(r"..\jre\lib\part0\f0.dat")) == 1
        reported = r.lines[-2]
        assert reported.startswith(
            r"err:  failed to remove existing JRE directory: remove ..\jre\lib\part0\f0.dat: "), r
        assert inst.jvm_record() is None
    assert reported.endswith(" after 10 s)"), reported
    assert "still held by " in reported
    again = inst.run_starter(console=False)
    assert again.status == 0, again
    assert (inst.root / "jre" / HELD).read_bytes() == b"runtime data"
    assert not (inst.root / OLD_RUNTIMES).exists()


def test_a_promotion_waits_for_a_brief_hold_of_the_archive_it_replaces(target, inst):
    (inst.root / "plugin" / "upgrade").mkdir(parents=True)
    (inst.root / "plugin" / "a.jar").write_bytes(b"old")
    (inst.root / "plugin" / "upgrade" / "a.jar").write_bytes(b"new")
    # A replaced file that another program holds makes the rename wait,
    # named by the archive it promotes.
    r, _ = run_through_brief_hold(inst, inst.starter, inst.root / "plugin" / "a.jar",
                                  ["share-read"], r"..\plugin\upgrade\a.jar")
    assert r.status == 0, r
    assert (inst.root / "plugin" / "a.jar").read_bytes() == b"new"
    assert not (inst.root / "plugin" / "upgrade" / "a.jar").exists()


def test_a_promotion_replaces_an_archive_that_a_scanner_reads(target, inst):
    (inst.root / "plugin" / "upgrade").mkdir(parents=True)
    (inst.root / "plugin" / "a.jar").write_bytes(b"old")
    (inst.root / "plugin" / "upgrade" / "a.jar").write_bytes(b"new")
    waiting = waiting_line(r"..\plugin\upgrade\a.jar")
    # A scanner shares the file for deletion. Renamed with POSIX semantics
    # the archive replaces it at once; renamed the classic way, Windows
    # refuses the rename while the scanner reads, and the start waits.
    holder = target.hold(inst.root / "plugin" / "a.jar", "share-all")
    try:
        running = target.start_on_console(inst.starter, cwd=inst.root.parent, env=inst.env())
        try:
            running.await_line(waiting)
        except AssertionError:
            pass  # replaced at once: the start has gone on to its end
    finally:
        holder.release()
    # Enter, for a start that stopped and waits in its fatal stop.
    r = running.type_and_wait(b"\n")
    assert r.status == 0, r
    assert r.lines.count(waiting) <= 1
    assert (inst.root / "plugin" / "a.jar").read_bytes() == b"new"
    assert not (inst.root / "plugin" / "upgrade" / "a.jar").exists()
    assert inst.jvm_record() is not None
