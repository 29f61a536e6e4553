"""An upgrade cut short at any moment (a crash, a power cut, an operator's
kill) is applied whole by a later start, read-only entries included: the
installation then holds exactly what one uninterrupted start leaves."""

import random
import subprocess
import stat
import time

import pytest

import zips
from install import Installation, write_runtime_zip
from lazydisk import LazyDisk, unavailable

FILES = 2000
PASSWORD = "A" * 50
ROUNDS = {"host": 5, "windows": 3}
KILLS_PER_ROUND = 2

# Entries that a default extraction leaves read-only: a Unix mode without the
# owner's write bit, the MS-DOS read-only attribute, and a made-by system
# whose attributes are not read at all.
READ_ONLY_KINDS = [
    dict(system=zips.UNIX, attributes=zips.unix_attributes(0o444)),
    dict(system=zips.MSDOS, attributes=0x01),
    dict(system=10, attributes=0),
]


def package_bytes(files=FILES):
    entries = []
    for i in range(files):
        name = f"app/d{i % 40:02}/f{i:04}.txt"
        data = f"entry {i}\n".encode() * (1 + i % 7)
        kind = {} if i % 37 != 5 else READ_ONLY_KINDS[i // 37 % len(READ_ONLY_KINDS)]
        entries.append(zips.Entry(name, data, **kind))
    return zips.zip_bytes(entries)


def installation(target, path, package):
    inst = Installation(target, path).lay_out(password=PASSWORD)
    (inst.root / "version").mkdir()
    (inst.root / "version" / "u.zip").write_bytes(package)
    (inst.root / "version-task.txt").write_bytes(b"u.zip")
    return inst


# The upgrade's journal and its folder, which a proven version keeps until
# the next start: what they hold tells how each run went.
JOURNAL = {("version", "setaside"), ("version", "setaside", "journal")}


def snapshot(root):
    """Every file and directory: a file's bytes and whether it is read-only;
    but the runtime, the starter (packaged afresh per installation) and the
    upgrade's journal."""
    def kept(rel):
        return ("jre" not in rel.parts and not rel.name.startswith("velmora")
                and rel.parts not in JOURNAL)

    def state(p):
        if not p.is_file():
            return None
        return p.read_bytes(), not p.stat().st_mode & stat.S_IWUSR

    return {str(p.relative_to(root)): state(p)
            for p in sorted(root.rglob("*")) if kept(p.relative_to(root))}


def apply_window(target, inst):
    """Runs the launcher to its end; returns when, counted from its start,
    the package's first file appeared, when the task file went away and when
    the launcher ended, the new version's probation over."""
    started = time.monotonic()
    running = target.start_on_console(inst.launcher, cwd=inst.root.parent, env=inst.env())
    first, task = inst.root / "app", inst.root / "version-task.txt"
    begin = None
    while task.exists() and running.p.poll() is None:
        if begin is None and first.exists():
            begin = time.monotonic() - started
        time.sleep(0.002)
    end = time.monotonic() - started
    r = running.type_and_wait(b"")
    finish = time.monotonic() - started
    assert r.status == 0, r
    assert not task.exists()
    return begin or 0.0, end, finish


def kill_launcher_at(target, inst, moments):
    """Starts the launcher once for each moment and kills it with all it
    started that long after its start."""
    for moment in moments:
        running = target.start_on_console(inst.launcher, cwd=inst.root.parent, env=inst.env())
        time.sleep(moment)
        target.kill_tree(running, inst.root)
        running.type_and_wait(b"")


def test_killed_at_random_moments_an_upgrade_still_ends_as_one_clean_run(target, tmp_path):
    package = package_bytes()
    clean = installation(target, tmp_path / "clean" / "root", package)
    begin, end, finish = apply_window(target, clean)
    expected = snapshot(clean.root)
    # The first entry of each read-only kind.
    for name in ["app/d05/f0005.txt", "app/d02/f0042.txt", "app/d39/f0079.txt"]:
        assert expected[name][1], name

    rng = random.Random(13)
    for n in range(ROUNDS[target.name]):
        inst = installation(target, tmp_path / f"round{n}" / "root", package)
        # Kills before the package is opened show nothing; one falls while
        # it is applied, the other in the new version's probation as well.
        moments = [rng.uniform(begin, end), rng.uniform(begin, finish)]
        kill_launcher_at(target, inst, moments)
        r = inst.run_launcher(console=False)
        killed_at = ", ".join(f"{m:.3f} s" for m in moments)
        window = f"{begin:.3f} s to {end:.3f} s, probation to {finish:.3f} s"
        assert r.status == 0, f"round {n}, killed at {killed_at} ({window}): {r}"
        assert snapshot(inst.root) == expected, f"round {n}, killed at {killed_at}"


# Few enough files for a file system in Python under Wine, enough for the
# moments of a cut to fall among many files in each state.
POWER_CUT_FILES = 300
POWER_CUTS = {"host": 6, "windows": 3}


def version_step_changes(journal):
    """Where, counted as lazyfs counts changes, the package's first file is
    made, the task file deleted, and the last change of the run (the new
    version's probation lies between these two)."""
    changes = [line.split(" ", 2) for line in journal.read_text().splitlines()]
    first = next(int(n) for n, _, path in changes if path.startswith("/root/app/"))
    deleted = next(int(n) for n, op, path in changes
                   if op == "unlink" and path == "/root/version-task.txt")
    return first, deleted, int(changes[-1][0])


def restarted(target, disk_root, what):
    """Starts again on what the disk kept, without the lazy file system."""
    r = Installation(target, disk_root).run_launcher(console=False)
    assert r.status == 0, f"{what}: {r}"
    return snapshot(disk_root)


def test_a_power_cut_during_or_after_an_upgrade_still_ends_as_one_clean_run(target, tmp_path):
    reason = unavailable()
    if reason:
        pytest.skip(reason)
    package = package_bytes(POWER_CUT_FILES)
    clean = installation(target, tmp_path / "clean" / "root", package)
    assert clean.run_launcher(console=False).status == 0
    expected = snapshot(clean.root)

    # The power goes once the launcher, and the service it started, ended.
    case = tmp_path / "after"
    installation(target, case / "disk" / "root", package)
    journal = tmp_path / "journal.txt"
    with LazyDisk(case / "disk", case / "mount", journal=journal):
        r = Installation(target, case / "mount" / "root").run_launcher(console=False)
        assert r.status == 0, r
        # A new version put back after its first start also ends with 0,
        # and its package is refused from then on.
        assert not any(line.startswith("err:") for line in r.lines), r
    assert restarted(target, case / "disk" / "root", "after the launcher") == expected

    # At random moments of the version step and of the probation, and just
    # before and just after the deletion of the task file.
    first, deleted, last = version_step_changes(journal)
    rng = random.Random(17)
    moments = set(rng.sample(range(first, deleted), POWER_CUTS[target.name]))
    moments |= set(rng.sample(range(deleted + 2, last + 1), 2))
    for n in sorted(moments | {deleted, deleted + 1}):
        case = tmp_path / f"cut{n}"
        installation(target, case / "disk" / "root", package)
        with LazyDisk(case / "disk", case / "mount", cut_after=n) as disk:
            # Ends with an error of the file system's end; only what the
            # disk kept matters.
            disk.run_launcher(Installation(target, case / "mount" / "root"))
        what = (f"power cut at change {n}, the package's first at {first}, the deletion at "
                f"{deleted}, the last at {last}")
        assert restarted(target, case / "disk" / "root", what) == expected, what


# ---- an upgrade over a previous version that fails at its last entry -------
# Its files are set aside before it writes, and put back after the failure.
# The failure is a directory that cannot take a new file: an obstacle of the
# host's file system (chattr +i), which Wine meets too.

UNDO_FILES = 300
UNDO_ROUNDS = {"host": 3, "windows": 2}
LOCKED = "app/locked"


def failing_package_bytes(files):
    entries = [zips.Entry(f"app/d{i % 40:02}/f{i:04}.txt", b"new %d\n" % i * (1 + i % 5))
               for i in range(files)]
    entries.append(zips.Entry(f"{LOCKED}/last.txt", b"last"))
    return zips.zip_bytes(entries)


def installation_over_previous(target, path, package):
    """Every other file of the package there already, in an older version."""
    inst = installation(target, path, package)
    for i in range(0, UNDO_FILES, 2):
        old = inst.root / "app" / f"d{i % 40:02}" / f"f{i:04}.txt"
        old.parent.mkdir(parents=True, exist_ok=True)
        old.write_bytes(b"old %d\n" % i)
    (inst.root / LOCKED).mkdir()
    return inst


def chattr(flag, path):
    return subprocess.run(["chattr", flag, str(path)], capture_output=True).returncode == 0


def lock_or_skip(root):
    if not chattr("+i", root / LOCKED):
        pytest.skip("chattr +i is not available here (it needs root and ext2/3/4)")


def expected_trees(target, tmp_path, package):
    """The tree the failed upgrade must leave (the installation as it was,
    after its starter's start) and the tree the upgrade leaves once it can."""
    inst = installation_over_previous(target, tmp_path / "reference" / "root", package)
    assert inst.run_starter(console=False).status == 0
    old = snapshot(inst.root)
    assert inst.run_launcher(console=False).status == 0
    return old, snapshot(inst.root)


def ends_old_then_new(target, root, old, new, what):
    """One more start, the obstacle still there, must end in the old tree
    with the task pending; once it is gone, the next start in the new one."""
    lock_or_skip(root)
    try:
        r = Installation(target, root).run_launcher(console=False)
        assert r.status == 0, f"{what}: {r}"
        assert "err:  failed to extract versionZip: " in r.stdout, f"{what}: {r}"
        assert snapshot(root) == old, what
    finally:
        chattr("-i", root / LOCKED)
    r = Installation(target, root).run_launcher(console=False)
    assert r.status == 0, f"{what}: {r}"
    assert snapshot(root) == new, what


def undo_window(target, inst):
    """Runs the failing launcher to its end; returns when, counted from its
    start, the set-aside folder appeared and went."""
    started = time.monotonic()
    running = target.start_on_console(inst.launcher, cwd=inst.root.parent, env=inst.env())
    folder = inst.root / "version" / "setaside"
    begin = end = None
    while running.p.poll() is None and (begin is None or folder.exists()):
        if begin is None and folder.exists():
            begin = time.monotonic() - started
        time.sleep(0.002)
    end = time.monotonic() - started
    running.type_and_wait(b"")
    return begin or 0.0, end


def test_killed_while_files_are_set_aside_or_put_back_an_upgrade_still_ends_cleanly(
        target, tmp_path):
    package = failing_package_bytes(UNDO_FILES)
    old, new = expected_trees(target, tmp_path, package)
    timing = installation_over_previous(target, tmp_path / "timing" / "root", package)
    lock_or_skip(timing.root)
    try:
        begin, end = undo_window(target, timing)
    finally:
        chattr("-i", timing.root / LOCKED)

    rng = random.Random(29)
    for n in range(UNDO_ROUNDS[target.name]):
        inst = installation_over_previous(target, tmp_path / f"round{n}" / "root", package)
        moments = [rng.uniform(begin, end) for _ in range(KILLS_PER_ROUND)]
        lock_or_skip(inst.root)
        try:
            kill_launcher_at(target, inst, moments)
        finally:
            chattr("-i", inst.root / LOCKED)
        killed_at = ", ".join(f"{m:.3f} s" for m in moments)
        ends_old_then_new(target, inst.root, old, new,
                          f"round {n}, killed at {killed_at} ({begin:.3f} s to {end:.3f} s)")


UNDO_POWER_CUTS = {"host": 2, "windows": 1}


def undo_changes(journal):
    """Where, counted as lazyfs counts changes, files are set aside (renamed
    from their places) and put back (renamed from the folder)."""
    renames = [(int(n), path) for n, op, path in
               (line.split(" ", 2) for line in journal.read_text().splitlines())
               if op == "rename"]
    aside = [n for n, path in renames if path.startswith("/root/app/")]
    back = [n for n, path in renames if path.startswith("/root/version/setaside/")]
    return aside, back


def journal_changes(journal, op, path):
    return [int(n) for n, done, changed in
            (line.split(" ", 2) for line in journal.read_text().splitlines())
            if done == op and changed == path]


def journal_removed(journal):
    return journal_changes(journal, "unlink", "/root/version/setaside/journal")[-1]


def test_a_power_cut_as_the_journal_is_written_loses_no_original(target, tmp_path):
    """Cut as the journal is first written (nothing may be set aside before
    it is on the disk) and as it is marked applied (every file set aside
    must be on the disk in the folder before the extraction writes over its
    place): the task file then given up, the next start puts every original
    back."""
    reason = unavailable()
    if reason:
        pytest.skip(reason)
    package = failing_package_bytes(POWER_CUT_FILES)
    reference = installation_over_previous(target, tmp_path / "reference" / "root", package)
    assert reference.run_starter(console=False).status == 0
    old = snapshot(reference.root)
    del old["version-task.txt"]

    case = tmp_path / "journaled"
    installation_over_previous(target, case / "disk" / "root", package)
    journal = tmp_path / "journal.txt"
    with LazyDisk(case / "disk", case / "mount", journal=journal):
        r = Installation(target, case / "mount" / "root").run_launcher(console=False)
        assert r.status == 0, r
    begun, applied = journal_changes(journal, "create", "/root/version/setaside/journal.new")[:2]

    for n in (begun, applied):
        case = tmp_path / f"cut{n}"
        inst = installation_over_previous(target, case / "disk" / "root", package)
        with LazyDisk(case / "disk", case / "mount", cut_after=n) as disk:
            disk.run_launcher(Installation(target, case / "mount" / "root"))
        (inst.root / "version-task.txt").unlink()
        r = inst.run_launcher(console=False)
        what = f"power cut at change {n}, the journal begun at {begun}, marked applied at {applied}"
        assert r.status == 0, f"{what}: {r}"
        assert snapshot(inst.root) == old, what


def test_a_power_cut_while_files_are_set_aside_or_put_back_still_ends_cleanly(target, tmp_path):
    reason = unavailable()
    if reason:
        pytest.skip(reason)
    package = failing_package_bytes(POWER_CUT_FILES)
    old, new = expected_trees(target, tmp_path, package)

    case = tmp_path / "journaled"
    installation_over_previous(target, case / "disk" / "root", package)
    lock_or_skip(case / "disk" / "root")
    journal = tmp_path / "journal.txt"
    try:
        with LazyDisk(case / "disk", case / "mount", journal=journal):
            r = Installation(target, case / "mount" / "root").run_launcher(console=False)
            assert r.status == 0, r
    finally:
        chattr("-i", case / "disk" / "root" / LOCKED)
    aside, back = undo_changes(journal)
    assert aside and back, journal.read_text()[-2000:]

    # At random moments of each, once everything is set aside, and at the
    # first and just after the last file put back.
    # And once the journal's removal is on the disk: every name put back
    # must be there before it.
    rng = random.Random(31)
    moments = {aside[-1] + 1, back[0], back[-1] + 1, journal_removed(journal) + 2}
    for renames in (aside, back):
        within = range(renames[0], renames[-1] + 1)
        moments |= set(rng.sample(within, min(UNDO_POWER_CUTS[target.name], len(within))))
    for n in sorted(moments):
        case = tmp_path / f"cut{n}"
        installation_over_previous(target, case / "disk" / "root", package)
        lock_or_skip(case / "disk" / "root")
        try:
            with LazyDisk(case / "disk", case / "mount", cut_after=n) as disk:
                disk.run_launcher(Installation(target, case / "mount" / "root"))
        finally:
            chattr("-i", case / "disk" / "root" / LOCKED)
        what = (f"power cut at change {n}, set aside at {aside[0]} to {aside[-1]}, "
                f"put back at {back[0]} to {back[-1]}")
        ends_old_then_new(target, case / "disk" / "root", old, new, what)


# ---- verify after an interrupted upgrade -----------------------------------

RUNTIME_CHECK = "ok      jre.zip matches the starter"
PUT_BACK_NOTE = ("note    an interrupted upgrade is put back at the next start: "
                 "the files are judged as it leaves them")


def verify(target, root):
    p = subprocess.run([str(target.package_tool), "verify", "--root", str(root)],
                       capture_output=True, text=True)
    return p.returncode, p.stdout.splitlines()


def test_verify_judges_an_interrupted_upgrade_as_its_put_back_leaves_it(target, tmp_path):
    """An upgrade cut short with a runtime its starter does not match in
    place, then given up: the next start puts the installed runtime back,
    and verify says what that start meets. The launcher applies no package
    whose runtime the starter would refuse, so the package brings the
    installed runtime, and the unmatched one is laid in its place as a cut
    of such an upgrade leaves it."""
    reason = unavailable()
    if reason:
        pytest.skip(reason)
    runtime = tmp_path / "unmatched-jre.zip"
    write_runtime_zip(runtime, target.program("fake_jvm"), [("lib/release.txt", b"1.1.0")])

    def laid(path):
        inst = Installation(target, path).lay_out()
        package = zips.zip_bytes([zips.Entry("jre.zip", (inst.root / "jre.zip").read_bytes())])
        (inst.root / "version").mkdir()
        (inst.root / "version" / "u.zip").write_bytes(package)
        (inst.root / "version-task.txt").write_bytes(b"u.zip")
        return inst

    case = tmp_path / "journaled"
    laid(case / "disk" / "root")
    journal = tmp_path / "journal.txt"
    with LazyDisk(case / "disk", case / "mount", journal=journal):
        # Applied whole.
        Installation(target, case / "mount" / "root").run_launcher(console=False)
    applied = journal_changes(journal, "create", "/root/version/setaside/journal.new")[1]

    case = tmp_path / "cut"
    inst = laid(case / "disk" / "root")
    with LazyDisk(case / "disk", case / "mount", cut_after=applied) as disk:
        disk.run_launcher(Installation(target, case / "mount" / "root"))
    assert (inst.root / "version" / "setaside" / "journal").exists(), "cut with the journal set aside"
    (inst.root / "jre.zip").write_bytes(runtime.read_bytes())
    (inst.root / "version-task.txt").unlink()

    status, lines = verify(target, inst.root)
    assert status == 0, lines
    assert PUT_BACK_NOTE in lines and RUNTIME_CHECK in lines, lines
    r = inst.run_launcher(console=False)
    assert r.status == 0, r
    status, lines = verify(target, inst.root)
    assert status == 0, lines
    assert PUT_BACK_NOTE not in lines and RUNTIME_CHECK in lines, lines
