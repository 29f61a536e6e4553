#!/usr/bin/python3
"""A file system whose death is a power cut: it shows the directory DISK at
MOUNT, and keeps in memory what a disk has not made durable yet, as
crash-testing file systems do:

- the bytes written to a file, until the file is synced (fsync; under Wine,
  FlushFileBuffers). Closing a file syncs nothing.
- each new, renamed or removed name (create, mkdir, rename, unlink, rmdir,
  ...), until the directory it is made in is synced (fsyncdir). A file
  renamed is two changes, each waiting for its own directory: its new name
  (lost unless the new directory is synced) and the removal of its old one
  (undone unless the old directory is synced), so a file renamed out of a
  synced directory into one never synced is lost, as a disk loses it. A
  directory renamed waits for the sync of its new parent only. A sync of the whole file system (syncfs,
  sync) never reaches a file system in user space, so none counts. Syncs
  made by Windows programs under Wine follow NTFS instead, which keeps names
  in its journal and commits all of it with the data of any one file: there
  a file's sync makes every name made before it durable too.

Changes of modes, times and sizes through a truncation go through at once,
as a journaling file system commits them in seconds.

Killed, it leaves in DISK what a power cut leaves on such a disk: each file's
bytes, and the size they give it, as of its last sync (a file written and
never synced keeps what it held before, a new one stays empty), with only
the names that were made durable. A synced file whose name never was is
lost, and a directory lost takes everything in it along. What is not
durable yet is undone from a log kept beside DISK, in DISK + ".lazyfs": by
the file system itself when it cuts at --cut-after, by lazydisk.py once it
has killed it, or by the next start on DISK, whichever comes first.

  lazyfs.py DISK MOUNT [--cut-after N] [--journal FILE] [--fail-sync TEXT]

--cut-after N kills the file system at its N-th change (counted from 1,
syncs included), before it takes effect: a power cut at that moment.
--journal FILE writes one line per change, "N operation path", so that a
first run can tell where a later one should cut.
--fail-sync TEXT answers every sync of a file or directory whose path ends
with TEXT with an I/O error (EIO), and syncs nothing of it, as a failing
disk does.

Runs in the foreground until it is unmounted or killed.
"""

import argparse
import errno
import json
import os
import shutil
import signal
import stat
import sys

from fusepy import FUSE, FuseOSError, Operations, fuse_get_context


def pending_dir(disk):
    return os.path.realpath(disk) + ".lazyfs"


def undo(step):
    """One step back towards what the disk held; a step whose path a later
    change took away already is no step any more."""
    what, *paths = step
    try:
        if what == "remove":
            if os.path.isdir(paths[0]) and not os.path.islink(paths[0]):
                shutil.rmtree(paths[0])
            else:
                os.unlink(paths[0])
        elif what == "move":
            os.rename(paths[0], paths[1])
        elif what == "mkdir":
            os.mkdir(paths[0], int(paths[1]))
        elif what == "link":
            os.link(paths[0], paths[1])
    except OSError:
        pass


def recover(disk):
    """Undoes in DISK every name change that was not durable when the file
    system died, newest first, as the disk would show them after the power
    came back. Nothing to do when it ended with nothing pending."""
    log_path = os.path.join(pending_dir(disk), "log")
    if not os.path.exists(log_path):
        shutil.rmtree(pending_dir(disk), ignore_errors=True)
        return
    pending = {}
    with open(log_path, encoding="utf-8") as log:
        for line in log:
            try:
                record = json.loads(line)
            except ValueError:  # the last line, cut short by the kill
                break
            if "durable" in record:
                for n in record["durable"]:
                    pending.pop(n, None)
            else:
                pending[record["n"]] = record["undo"]
    for n in sorted(pending, reverse=True):
        for step in pending[n]:
            undo(step)
    shutil.rmtree(pending_dir(disk), ignore_errors=True)


class PendingNames:
    """The name changes not durable yet: each with the directory whose sync
    makes it durable, and how to undo it, written to a log as soon as it is
    made, so that whoever finds the file system dead can undo it. A name
    removed or replaced waits in the stash until its removal is durable."""

    def __init__(self, disk):
        self.root = pending_dir(disk)
        self.stash = os.path.join(self.root, "stash")
        os.makedirs(self.stash)
        self.log = open(os.path.join(self.root, "log"), "w", encoding="utf-8")
        self.count = 0
        self.stashed = 0
        self.pending = {}  # n -> [directory, stashed paths]

    def add(self, directory, steps, stashed=()):
        self.count += 1
        self.pending[self.count] = [directory, list(stashed)]
        self.log.write(json.dumps({"n": self.count, "undo": steps}) + "\n")
        self.log.flush()

    def stash_path(self):
        self.stashed += 1
        return os.path.join(self.stash, str(self.stashed))

    def make_durable(self, directory=None):
        """Those of `directory`, or every one."""
        done = [n for n, (d, _) in self.pending.items() if directory is None or d == directory]
        if not done:
            return
        self.log.write(json.dumps({"durable": done}) + "\n")
        self.log.flush()
        for n in done:
            for path in self.pending.pop(n)[1]:
                undo(("remove", path))

    def renamed(self, old, new):
        """Names pending in a directory that moved wait for its new name's
        sync."""
        below = old.rstrip("/") + "/"
        for entry in self.pending.values():
            if entry[0] == old or entry[0].startswith(below):
                entry[0] = new + entry[0][len(old):]


class LazyFS(Operations):
    use_ns = True

    def __init__(self, disk, cut_after=None, journal=None, fail_sync=None):
        self.disk = os.path.realpath(disk)
        self.cut_after = cut_after
        self.journal = journal
        self.fail_sync = fail_sync
        self.changes = 0
        self.unsynced = {}  # path -> bytearray: the file's whole content as written
        recover(self.disk)
        self.names = PendingNames(self.disk)

    def real(self, path):
        return os.path.join(self.disk, path.lstrip("/"))

    def change(self, op, path):
        self.changes += 1
        if self.journal:
            self.journal.write(f"{self.changes} {op} {path}\n")
            self.journal.flush()
        if self.cut_after is not None and self.changes >= self.cut_after:
            recover(self.disk)
            os.kill(os.getpid(), signal.SIGKILL)

    @staticmethod
    def from_wine():
        """Whether the caller is a Windows program under Wine, whose process
        runs Wine's loader."""
        try:
            exe = os.readlink(f"/proc/{fuse_get_context()[2]}/exe")
        except OSError:
            return False
        return os.path.basename(exe).startswith("wine")

    @staticmethod
    def parent(path):
        return os.path.dirname(path.rstrip("/")) or "/"

    def made(self, path):
        self.names.add(self.parent(path), [("remove", self.real(path))])

    # ---- what reads see ----------------------------------------------------

    def getattr(self, path, fh=None):
        st = os.lstat(self.real(path))
        attrs = {key: getattr(st, key) for key in (
            "st_mode", "st_nlink", "st_uid", "st_gid", "st_size",
            "st_atime_ns", "st_mtime_ns", "st_ctime_ns")}
        for key in ("st_atime", "st_mtime", "st_ctime"):
            attrs[key] = attrs.pop(key + "_ns")
        if path in self.unsynced:
            attrs["st_size"] = len(self.unsynced[path])
        return attrs

    def access(self, path, amode):
        if not os.access(self.real(path), amode):
            raise FuseOSError(errno.EACCES)

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.real(path))

    def readlink(self, path):
        return os.readlink(self.real(path))

    def statfs(self, path):
        st = os.statvfs(self.real(path))
        return {key: getattr(st, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
            "f_files", "f_flag", "f_frsize", "f_namemax")}

    def open(self, path, flags):
        # Opened for reading and writing alike, so that a handle opened for
        # writing can also load and store the file's bytes.
        fd = os.open(self.real(path), os.O_RDWR if flags & os.O_ACCMODE else os.O_RDONLY)
        if flags & os.O_TRUNC:
            self.truncate(path, 0)
        return fd

    def read(self, path, size, offset, fh):
        if path in self.unsynced:
            return bytes(self.unsynced[path][offset:offset + size])
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)

    def flush(self, path, fh):
        pass

    # ---- names: pending until their directory is synced --------------------

    def create(self, path, mode, fi=None):
        self.change("create", path)
        fd = os.open(self.real(path), os.O_RDWR | os.O_CREAT | os.O_TRUNC, mode)
        self.made(path)
        self.unsynced.pop(path, None)
        return fd

    def mkdir(self, path, mode):
        self.change("mkdir", path)
        os.mkdir(self.real(path), mode)
        self.made(path)

    def mknod(self, path, mode, dev):
        self.change("mknod", path)
        os.mknod(self.real(path), mode, dev)
        self.made(path)

    def symlink(self, target, source):
        self.change("symlink", target)
        os.symlink(source, self.real(target))
        self.made(target)

    def link(self, target, source):
        self.change("link", target)
        os.link(self.real(source), self.real(target))
        self.made(target)

    def unlink(self, path):
        self.change("unlink", path)
        stash = self.names.stash_path()
        os.rename(self.real(path), stash)
        self.names.add(self.parent(path), [("move", stash, self.real(path))], [stash])
        self.unsynced.pop(path, None)

    def rmdir(self, path):
        self.change("rmdir", path)
        mode = os.lstat(self.real(path)).st_mode & 0o7777
        os.rmdir(self.real(path))
        self.names.add(self.parent(path), [("mkdir", self.real(path), mode)])

    def rename(self, old, new):
        self.change("rename", old)
        moved = os.lstat(self.real(old))  # a rename of nothing changes nothing
        if stat.S_ISDIR(moved.st_mode):
            steps = [("move", self.real(new), self.real(old))]
        else:
            # The old name's inode, kept under a name of the stash, comes
            # back there unless the old directory is synced.
            kept = self.names.stash_path()
            os.link(self.real(old), kept)
            self.names.add(self.parent(old), [("link", kept, self.real(old))], [kept])
            steps = [("remove", self.real(new))]
        stashed = []
        if os.path.lexists(self.real(new)):
            stash = self.names.stash_path()
            os.rename(self.real(new), stash)
            steps.append(("move", stash, self.real(new)))
            stashed.append(stash)
        os.rename(self.real(old), self.real(new))
        self.names.add(self.parent(new), steps, stashed)
        if stat.S_ISDIR(moved.st_mode):
            self.names.renamed(old, new)
        self.unsynced.pop(new, None)
        below = old.rstrip("/") + "/"
        for path in [p for p in self.unsynced if p == old or p.startswith(below)]:
            self.unsynced[new + path[len(old):]] = self.unsynced.pop(path)

    # ---- changes of metadata: through at once ------------------------------

    def chmod(self, path, mode):
        self.change("chmod", path)
        os.chmod(self.real(path), mode)

    def chown(self, path, uid, gid):
        self.change("chown", path)
        os.chown(self.real(path), uid, gid)

    def utimens(self, path, times=None):
        self.change("utimens", path)
        if times is None:
            os.utime(self.real(path))
        else:
            os.utime(self.real(path), ns=times)

    def truncate(self, path, length, fh=None):
        self.change("truncate", path)
        os.truncate(self.real(path), length)
        if path in self.unsynced:
            self.resize(self.unsynced[path], length)

    # ---- data: in memory until synced --------------------------------------

    @staticmethod
    def resize(content, length):
        if length < len(content):
            del content[length:]
        else:
            content.extend(bytes(length - len(content)))

    def write(self, path, data, offset, fh):
        self.change("write", path)
        content = self.unsynced.get(path)
        if content is None:
            content = bytearray(os.pread(fh, os.fstat(fh).st_size, 0))
            self.unsynced[path] = content
        end = offset + len(data)
        if end > len(content):
            self.resize(content, end)
        content[offset:end] = data
        return len(data)

    def fail_if_asked(self, path):
        if self.fail_sync is not None and path.endswith(self.fail_sync):
            raise FuseOSError(errno.EIO)

    def fsync(self, path, datasync, fh):
        self.change("fsync", path)
        self.fail_if_asked(path)
        if self.from_wine():
            self.names.make_durable()
        content = self.unsynced.pop(path, None)
        if content is None:
            return
        # The handle synced may be one opened for reading only.
        fd = os.open(self.real(path), os.O_WRONLY)
        try:
            os.pwrite(fd, bytes(content), 0)
            os.ftruncate(fd, len(content))
        finally:
            os.close(fd)

    def fsyncdir(self, path, datasync, fh):
        self.change("fsyncdir", path)
        self.fail_if_asked(path)
        self.names.make_durable(path)

    def destroy(self, path):
        """Unmounted, it ends as a power cut ends it."""
        recover(self.disk)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("disk")
    parser.add_argument("mount")
    parser.add_argument("--cut-after", type=int)
    parser.add_argument("--journal")
    parser.add_argument("--fail-sync")
    args = parser.parse_args()
    journal = open(args.journal, "w", encoding="utf-8") if args.journal else None
    FUSE(LazyFS(args.disk, args.cut_after, journal, args.fail_sync), args.mount,
         foreground=True, nothreads=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
