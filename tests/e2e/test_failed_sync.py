"""A sync that the disk fails during the version step leaves the upgrade
pending: the task file stays, the launcher says which sync failed, and the
package is not marked applied, so that a later start applies it again."""

import zipfile

import pytest

from install import Installation
from lazydisk import LazyDisk, unavailable

APPLIED = "extract versionZip success, remove version-task.txt"
FAILED = "err:  failed to extract versionZip: sync "


@pytest.mark.parametrize("failing", ["app/doomed.txt", "app/deep"])
def test_a_failed_sync_leaves_the_upgrade_pending(target, tmp_path, failing):
    reason = unavailable()
    if reason:
        pytest.skip(reason)
    if failing == "app/deep" and target.name == "windows":
        pytest.skip("Windows syncs no directory: NTFS's journal holds the names")
    disk = tmp_path / "disk"
    inst = Installation(target, disk / "root").lay_out()
    (inst.root / "version").mkdir()
    with zipfile.ZipFile(inst.root / "version" / "u.zip", "w") as z:
        for i in range(20):
            z.writestr(f"app/f{i:02}.txt", f"entry {i}\n")
        z.writestr("app/doomed.txt", "the disk fails its sync\n")
        z.writestr("app/deep/last.txt", "in a directory whose sync fails\n")
    (inst.root / "version-task.txt").write_bytes(b"u.zip")
    with LazyDisk(disk, tmp_path / "mount", fail_sync=failing):
        mounted = Installation(target, tmp_path / "mount" / "root")
        r = mounted.run_launcher(console=False)
        task_stays = (mounted.root / "version-task.txt").exists()
    failures = [line for line in r.lines if line.startswith(FAILED)]
    assert len(failures) == 1, r
    assert target.native_path(mounted.root / failing) in failures[0], r
    assert APPLIED not in r.lines, r
    assert task_stays, r
    # Whatever the disk kept: nothing marks the upgrade done.
    assert (inst.root / "version-task.txt").read_bytes() == b"u.zip"
