"""An upgrade cut short at any moment (a crash, a power cut, an operator's
kill) is applied whole by a later start, read-only entries included: the
installation then holds exactly what one uninterrupted start leaves."""

import random
import stat
import time

import pytest

import zips
from install import Installation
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


def snapshot(root):
    """Every file and directory: a file's bytes and whether it is read-only;
    but the runtime and the starter (packaged afresh per installation)."""
    def kept(rel):
        return "jre" not in rel.parts and not rel.name.startswith("velmora")

    def state(p):
        if not p.is_file():
            return None
        return p.read_bytes(), not p.stat().st_mode & stat.S_IWUSR

    return {str(p.relative_to(root)): state(p)
            for p in sorted(root.rglob("*")) if kept(p.relative_to(root))}


def apply_window(target, inst):
    """Runs the launcher to its end; returns when, counted from its start,
    the package's first file appeared and when the task file went away."""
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
    assert r.status == 0, r
    assert not task.exists()
    return begin or 0.0, end


def test_killed_at_random_moments_an_upgrade_still_ends_as_one_clean_run(target, tmp_path):
    package = package_bytes()
    clean = installation(target, tmp_path / "clean" / "root", package)
    begin, end = apply_window(target, clean)
    expected = snapshot(clean.root)
    # The first entry of each read-only kind.
    for name in ["app/d05/f0005.txt", "app/d02/f0042.txt", "app/d39/f0079.txt"]:
        assert expected[name][1], name

    rng = random.Random(13)
    for n in range(ROUNDS[target.name]):
        inst = installation(target, tmp_path / f"round{n}" / "root", package)
        # Kills before the package is opened show nothing.
        moments = [rng.uniform(begin, end) for _ in range(KILLS_PER_ROUND)]
        for moment in moments:
            running = target.start_on_console(inst.launcher, cwd=inst.root.parent,
                                              env=inst.env())
            time.sleep(moment)
            target.kill_tree(running, inst.root)
            running.type_and_wait(b"")
        r = inst.run_launcher(console=False)
        killed_at = ", ".join(f"{m:.3f} s" for m in moments)
        window = f"{begin:.3f} s to {end:.3f} s"
        assert r.status == 0, f"round {n}, killed at {killed_at} ({window}): {r}"
        assert snapshot(inst.root) == expected, f"round {n}, killed at {killed_at}"


# Few enough files for a file system in Python under Wine, enough for the
# moments of a cut to fall among many files in each state.
POWER_CUT_FILES = 300
POWER_CUTS = {"host": 6, "windows": 3}


def version_step_changes(journal):
    """Where, counted as lazyfs counts changes, the package's first file is
    made and the task file deleted."""
    changes = [line.split(" ", 2) for line in journal.read_text().splitlines()]
    first = next(int(n) for n, _, path in changes if path.startswith("/root/app/"))
    deleted = next(int(n) for n, op, path in changes
                   if op == "unlink" and path == "/root/version-task.txt")
    return first, deleted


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
    assert restarted(target, case / "disk" / "root", "after the launcher") == expected

    # At random moments of the version step, and just before and just
    # after the deletion of the task file.
    first, deleted = version_step_changes(journal)
    rng = random.Random(17)
    moments = set(rng.sample(range(first, deleted), POWER_CUTS[target.name]))
    for n in sorted(moments | {deleted, deleted + 1}):
        case = tmp_path / f"cut{n}"
        installation(target, case / "disk" / "root", package)
        with LazyDisk(case / "disk", case / "mount", cut_after=n):
            # Ends with an error of the file system's end; only what the
            # disk kept matters.
            Installation(target, case / "mount" / "root").run_launcher(console=False)
        what = f"power cut at change {n}, the package's first at {first}, the deletion at {deleted}"
        assert restarted(target, case / "disk" / "root", what) == expected, what
