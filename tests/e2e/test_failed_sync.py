"""A sync that the disk fails during the version step leaves the upgrade
pending: the task file stays, the launcher says which sync failed, and the
package is not marked applied, so that a later start applies it again."""

import zipfile

import pytest

from install import Installation
from lazydisk import LazyDisk, unavailable

APPLIED = "extract versionZip success, remove version-task.txt"
FAILED = "err:  failed to extract versionZip: sync "


def test_a_failed_sync_leaves_the_upgrade_pending(target, tmp_path):
    reason = unavailable()
    if reason:
        pytest.skip(reason)
    disk = tmp_path / "disk"
    inst = Installation(target, disk / "root").lay_out()
    (inst.root / "version").mkdir()
    with zipfile.ZipFile(inst.root / "version" / "u.zip", "w") as z:
        for i in range(20):
            z.writestr(f"app/f{i:02}.txt", f"entry {i}\n")
        z.writestr("app/doomed.txt", "the disk fails its sync\n")
    (inst.root / "version-task.txt").write_bytes(b"u.zip")
    with LazyDisk(disk, tmp_path / "mount", fail_sync="doomed.txt"):
        mounted = Installation(target, tmp_path / "mount" / "root")
        r = mounted.run_launcher(console=False)
        task_stays = (mounted.root / "version-task.txt").exists()
    failures = [line for line in r.lines if line.startswith(FAILED)]
    assert len(failures) == 1, r
    assert "doomed.txt" in failures[0], r
    assert APPLIED not in r.lines, r
    assert task_stays, r
    # Whatever the disk kept: nothing marks the upgrade done.
    assert (inst.root / "version-task.txt").read_bytes() == b"u.zip"
