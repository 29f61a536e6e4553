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
    """Runs `program` while `held` is held, until it says it waits for
    `waited`; then lets go."""
    holder = inst.target.hold(held, *modes)
    try:
        running = inst.target.start_on_console(program, cwd=inst.root.parent, env=inst.env())
        running.await_line(waiting_line(waited))
    finally:
        holder.release()
    return running.type_and_wait()


# Where Wine waits: it keeps the name of a file deleted while another
# program holds it with delete sharing, and of a folder too, until the hold
# ends; the folder above waits for them. Windows 10 1809 and later on NTFS
# take such names away at once, and the start does not wait for them at all.
@pytest.mark.parametrize("held, modes, waited", [
    (HELD, ["share-all"], r"..\jre\lib\part0"),
    (HELD, ["share-read"], r"..\jre\lib\part0\f0.dat"),
    ("lib", ["folder", "share-all"], r"..\jre"),
    ("lib", ["folder"], r"..\jre\lib"),
], ids=["file-shared-for-deletion", "file-not-shared-for-deletion", "folder-shared",
        "folder-not-shared"])
def test_a_start_waits_for_a_brief_hold_in_the_runtime(target, inst, held, modes, waited):
    r = run_through_brief_hold(inst, inst.starter, inst.root / "jre" / held, modes, waited)
    assert r.status == 0, r
    assert r.lines.count(waiting_line(waited)) == 1
    assert (inst.root / "jre" / HELD).read_bytes() == b"runtime data"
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
    r = run_through_brief_hold(inst, inst.launcher, readme, ["share-read"],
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
    assert r.status == 2
    assert took < 30
    assert r.lines.count(waiting_line(r"..\jre\lib\part0\f0.dat")) == 1
    fatal = r.lines[-2]
    assert fatal.startswith(
        r"err:  failed to remove existing JRE directory: remove ..\jre\lib\part0\f0.dat: "), r
    assert fatal.endswith(" after 10 s)"), fatal
    assert "still held by " in fatal
    assert inst.jvm_record() is None
    again = inst.run_starter(console=False)
    assert again.status == 0, again
    assert (inst.root / "jre" / HELD).read_bytes() == b"runtime data"


def test_a_promotion_waits_for_a_brief_hold_of_the_archive_it_replaces(target, inst):
    (inst.root / "plugin" / "upgrade").mkdir(parents=True)
    (inst.root / "plugin" / "a.jar").write_bytes(b"old")
    (inst.root / "plugin" / "upgrade" / "a.jar").write_bytes(b"new")
    # A replaced file that another program holds makes the rename wait,
    # named by the archive it promotes.
    r = run_through_brief_hold(inst, inst.starter, inst.root / "plugin" / "a.jar", ["share-read"],
                               r"..\plugin\upgrade\a.jar")
    assert r.status == 0, r
    assert (inst.root / "plugin" / "a.jar").read_bytes() == b"new"
    assert not (inst.root / "plugin" / "upgrade" / "a.jar").exists()
