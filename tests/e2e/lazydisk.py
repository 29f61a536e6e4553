"""lazyfs.py mounted for a test: a directory that loses at a power cut what a
disk loses, and the power cut itself. Every mount is gone again when its
`with` block ends, however the test inside it ended."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

LAZYFS = Path(__file__).resolve().parent / "lazyfs.py"
MOUNT_TIMEOUT = 10


def unavailable():
    """Why no lazy disk can be mounted here, or None when one can."""
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse on this machine"
    try:
        os.close(os.open("/dev/fuse", os.O_RDWR))
    except OSError as e:
        return f"/dev/fuse cannot be opened: {e.strerror}"
    if shutil.which("fusermount3") is None:
        return "fusermount3 is not installed (Debian package fuse3)"
    probe = subprocess.run([sys.executable, "-c", "import fusepy"], capture_output=True)
    if probe.returncode != 0:
        return "fusepy cannot be imported (Debian package python3-fusepy)"
    # Only a mount shows whether this machine lets one be made.
    with tempfile.TemporaryDirectory() as tmp:
        try:
            with LazyDisk(Path(tmp) / "disk", Path(tmp) / "mount"):
                pass
        except RuntimeError as e:
            return str(e)
    return None


def mounted(path):
    """Read from the mount table: a mount whose file system has died can
    no longer be examined through its path."""
    target = os.path.realpath(path).replace(" ", "\\040")
    with open("/proc/self/mounts", encoding="utf-8") as mounts:
        return any(line.split()[1] == target for line in mounts)


class LazyDisk:
    """Shows `disk` at `mount`. With `cut_after` the power goes at that
    change of the file system; `journal` lists every change; every sync of
    a file or directory whose path ends with `fail_sync` fails."""

    def __init__(self, disk, mount, cut_after=None, journal=None, fail_sync=None):
        self.disk = Path(disk)
        self.mount = Path(mount)
        self.disk.mkdir(parents=True, exist_ok=True)
        self.mount.mkdir(parents=True, exist_ok=True)
        cmd = [sys.executable, str(LAZYFS), str(disk), str(mount)]
        if cut_after is not None:
            cmd += ["--cut-after", str(cut_after)]
        if journal is not None:
            cmd += ["--journal", str(journal)]
        if fail_sync is not None:
            cmd += ["--fail-sync", fail_sync]
        self.process = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self._await_mount()

    def _await_mount(self):
        deadline = time.monotonic() + MOUNT_TIMEOUT
        while not mounted(self.mount):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.process.kill()
                self.process.wait()
                said = self.process.stderr.read().decode(errors="replace").strip()
                self.cut()
                raise RuntimeError(f"lazyfs did not mount: {said or 'no reason given'}")
            time.sleep(0.02)

    def cut(self):
        """The power cut: what was not synced is gone. Idempotent."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        if not self.process.stderr.closed:
            self.process.stderr.close()
        # Imported here: without fusepy, `unavailable` must still be able
        # to say so.
        from lazyfs import recover
        recover(self.disk)
        # Lazily, so that a program still holding a file there cannot keep
        # the mount, or the test, hanging.
        if mounted(self.mount):
            subprocess.run(["fusermount3", "-u", "-z", str(self.mount)], capture_output=True)

    def run_launcher(self, inst, timeout=60):
        """Runs the launcher of `inst`, which lies on this mount, to its end
        or to the power cut, whichever comes first. A power cut ends every
        program: once the file system has gone, what still runs of the
        launcher's chain is killed, since a program left running on a dead
        disk need not end on its own (under Wine a starter whose own image
        lay there hung in the system's heap lock)."""
        running = inst.target.start_on_console(inst.launcher, cwd=inst.root.parent,
                                               env=inst.env())
        deadline = time.monotonic() + timeout
        while (running.p.poll() is None and self.process.poll() is None
               and time.monotonic() < deadline):
            time.sleep(0.02)
        if running.p.poll() is None and self.process.poll() is not None:
            inst.target.kill_tree(running, inst.root)
        running.type_and_wait(b"", timeout)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cut()
        return False
