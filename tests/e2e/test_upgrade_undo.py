"""An upgrade that fails once it has begun to change the installation puts
every file back and removes what it made, and the installed version starts;
a later start without the obstacle applies the package whole."""

import contextlib
import stat
import subprocess

import pytest

import zips
from install import Installation

OLD_FILES = 40
NEW_FILES = 40
FAILING = 29  # the 30th file that the package writes


def old_tree(root):
    for i in range(OLD_FILES):
        path = root / "app" / f"d{i % 4}" / f"f{i:02}.txt"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"old %d\n" % i)
    (root / "app" / "locked").mkdir()


def package_entries(blocked_name):
    """Files replaced and created in turn, new directories among them; the
    30th file is `blocked_name`."""
    names = []
    for i in range(NEW_FILES):
        names.append(f"app/d{i % 4}/f{i:02}.txt")
        names.append(f"app/new{i % 3}/sub/n{i:02}.txt")
    names.insert(FAILING, blocked_name)
    return [zips.Entry(name, b"new %d: %s\n" % (n, name.encode())) for n, name in enumerate(names)]


def snapshot(root):
    """Every file and directory, and a file's bytes and mode bits; but what
    the starter settles on every start."""
    def kept(rel):
        return rel.parts[0] not in ("jre", "config.yaml", "velmora.lock")

    def state(p):
        return (p.read_bytes(), stat.S_IMODE(p.stat().st_mode)) if p.is_file() else None

    return {str(p.relative_to(root)): state(p)
            for p in sorted(root.rglob("*")) if kept(p.relative_to(root))}


def pending_installation(target, root, entries):
    inst = Installation(target, root).lay_out()
    old_tree(inst.root)
    (inst.root / "version").mkdir()
    zips.write_zip(inst.root / "version" / "u.zip", entries)
    (inst.root / "version-task.txt").write_bytes(b"u.zip")
    return inst


def chattr(flag, path):
    done = subprocess.run(["chattr", flag, str(path)], capture_output=True)
    return done.returncode == 0


@contextlib.contextmanager
def immutable(path):
    if not chattr("+i", path):
        pytest.skip("chattr +i is not available here (it needs root and ext2/3/4)")
    try:
        yield
    finally:
        chattr("-i", path)


@contextlib.contextmanager
def held(target, path):
    holder = target.hold_open(path)
    try:
        yield
    finally:
        holder.release()


# The obstacle meets the setting aside (a file that cannot be moved) or the
# writing (a directory where no file can be made).
OBSTACLES = {
    "an immutable target": ("app/d1/f13.txt", lambda target, root: immutable(root / "app/d1/f13.txt")),
    "an immutable directory": ("app/locked/n.txt", lambda target, root: immutable(root / "app/locked")),
    "a target held without sharing": (
        "app/d1/f13.txt", lambda target, root: held(target, root / "app/d1/f13.txt")),
}


@pytest.mark.parametrize("obstacle", OBSTACLES)
def test_a_failure_once_writing_has_begun_puts_the_installation_back(target, tmp_path, obstacle):
    blocked, hold = OBSTACLES[obstacle]
    if obstacle == "a target held without sharing" and target.name != "windows":
        pytest.skip("only Windows keeps a held file from being renamed")
    inst = pending_installation(target, tmp_path / "root", package_entries(blocked))
    # Settled once, so that only the version step could change the tree.
    assert inst.run_starter(console=False).status == 0
    before = snapshot(inst.root)

    with hold(target, inst.root):
        r = inst.run_launcher(console=False)
    assert r.status == 0, r
    failure = next(line for line in r.lines if line.startswith("err:  "))
    assert failure.startswith("err:  failed to extract versionZip: "), r.stdout
    assert inst.jvm_record() is not None, "the installed version started"
    assert snapshot(inst.root) == before

    r = inst.run_launcher(console=False)
    assert r.status == 0, r
    assert not (inst.root / "version-task.txt").exists()
    after = snapshot(inst.root)
    written = {e.name: e.data for e in package_entries(blocked)}  # the last of a name wins
    assert all(after[name][0] == data for name, data in written.items())
    # Its JVM proved the new version: what was set aside goes at the next
    # start.
    assert inst.run_launcher(console=False).status == 0
    assert not (inst.root / "version" / "setaside").exists()


def test_entries_on_the_task_file_or_the_set_aside_folder_are_left_unwritten(target, tmp_path):
    entries = [zips.Entry("a.txt", b"a"), zips.Entry("version-task.txt", b"other.zip"),
               zips.Entry("version/setaside/record", b"not a record"),
               zips.Entry("velmora.lock", b"a package may carry any name")]
    inst = pending_installation(target, tmp_path / "root", entries)
    lock = inst.root / "velmora.lock"
    lock.write_bytes(b"")
    locked = lock.stat().st_ino
    r = inst.run_launcher(console=False)
    assert r.status == 0, r
    assert "extract versionZip success, remove version-task.txt" in r.lines
    # Rewritten in place: a lock file renamed aside would leave its holder
    # locking a file no later instance opens.
    assert lock.stat().st_ino == locked
    assert (inst.root / "a.txt").read_bytes() == b"a"
    assert not (inst.root / "version-task.txt").exists()
    assert not (inst.root / "version" / "setaside" / "record").exists()
    assert (inst.root / "velmora.lock").read_bytes() == b"a package may carry any name"
    # Its JVM proved the new version: what was set aside goes at the next
    # start.
    assert inst.run_launcher(console=False).status == 0
    assert not (inst.root / "version" / "setaside").exists()


# What may stand at the journal's folder when a start finds it: a journal it
# cannot read over set-aside files is kept and said, and no package is
# applied over it; what is no folder is moved out of the way.
def unreadable_journal(root):
    aside = root / "version" / "setaside"
    (aside / "0").mkdir(parents=True)
    (aside / "0" / "0").write_bytes(b"the only copy of an original")
    (aside / "journal").write_bytes(b"upgrade journal 1\0damaged")


def plain_file(root):
    (root / "version" / "setaside").write_bytes(b"not the launcher's")


@pytest.mark.parametrize("standing", [unreadable_journal, plain_file],
                         ids=["an unreadable journal", "a plain file"])
def test_what_stands_at_the_journals_folder_is_kept(target, tmp_path, standing):
    entries = [zips.Entry("a.txt", b"new a")]
    inst = pending_installation(target, tmp_path / "root", entries)
    standing(inst.root)
    before = snapshot(inst.root)
    r = inst.run_launcher(console=False)
    assert r.status == 0, r
    assert inst.jvm_record() is not None, "the installed version started"
    if standing is unreadable_journal:
        assert "err:  failed to extract versionZip: setaside kept: journal cut short" in r.lines
        assert snapshot(inst.root) == before
        return
    stray = inst.root / "version" / "setaside.stray"
    assert f"setaside is no folder, moved to {target.native_path(stray)}" in r.lines, r.stdout
    assert stray.read_bytes() == b"not the launcher's"
    assert (inst.root / "a.txt").read_bytes() == b"new a"
    assert not (inst.root / "version-task.txt").exists()
