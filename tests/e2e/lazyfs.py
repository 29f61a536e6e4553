#!/usr/bin/python3
"""A file system whose death is a power cut: it shows the directory DISK at
MOUNT, passes every change of names, directories, modes, times and sizes
through to DISK at once, as a journaling file system commits its metadata
in seconds, but keeps the bytes written to a file in memory until the file
is synced (fsync; under Wine, FlushFileBuffers). Closing a file syncs
nothing.

Killed, it leaves in DISK what a power cut leaves on such a disk: every
name and size change made through a truncation, and each file's bytes and
the size they give it as of its last sync. A file written and never synced
keeps what it held before (a new one stays empty), as a file does whose
size and data are written out together and too late.

  lazyfs.py DISK MOUNT [--cut-after N] [--journal FILE]

--cut-after N kills the file system at its N-th change (counted from 1,
syncs included), before it takes effect: a power cut at that moment.
--journal FILE writes one line per change, "N operation path", so that a
first run can tell where a later one should cut.

Runs in the foreground until it is unmounted or killed.
"""

import argparse
import errno
import os
import signal
import sys

from fusepy import FUSE, FuseOSError, Operations


class LazyFS(Operations):
    use_ns = True

    def __init__(self, disk, cut_after=None, journal=None):
        self.disk = os.path.realpath(disk)
        self.cut_after = cut_after
        self.journal = journal
        self.changes = 0
        self.unsynced = {}  # path -> bytearray: the file's whole content as written

    def real(self, path):
        return os.path.join(self.disk, path.lstrip("/"))

    def change(self, op, path):
        self.changes += 1
        if self.journal:
            self.journal.write(f"{self.changes} {op} {path}\n")
            self.journal.flush()
        if self.cut_after is not None and self.changes >= self.cut_after:
            os.kill(os.getpid(), signal.SIGKILL)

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

    # ---- changes of metadata: through at once ------------------------------

    def create(self, path, mode, fi=None):
        self.change("create", path)
        fd = os.open(self.real(path), os.O_RDWR | os.O_CREAT | os.O_TRUNC, mode)
        self.unsynced.pop(path, None)
        return fd

    def mkdir(self, path, mode):
        self.change("mkdir", path)
        os.mkdir(self.real(path), mode)

    def mknod(self, path, mode, dev):
        self.change("mknod", path)
        os.mknod(self.real(path), mode, dev)

    def symlink(self, target, source):
        self.change("symlink", target)
        os.symlink(source, self.real(target))

    def link(self, target, source):
        self.change("link", target)
        os.link(self.real(source), self.real(target))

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

    def unlink(self, path):
        self.change("unlink", path)
        os.unlink(self.real(path))
        self.unsynced.pop(path, None)

    def rmdir(self, path):
        self.change("rmdir", path)
        os.rmdir(self.real(path))

    def rename(self, old, new):
        self.change("rename", old)
        os.rename(self.real(old), self.real(new))
        self.unsynced.pop(new, None)
        below = old.rstrip("/") + "/"
        for path in [p for p in self.unsynced if p == old or p.startswith(below)]:
            self.unsynced[new + path[len(old):]] = self.unsynced.pop(path)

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

    def fsync(self, path, datasync, fh):
        self.change("fsync", path)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("disk")
    parser.add_argument("mount")
    parser.add_argument("--cut-after", type=int)
    parser.add_argument("--journal")
    args = parser.parse_args()
    journal = open(args.journal, "w", encoding="utf-8") if args.journal else None
    FUSE(LazyFS(args.disk, args.cut_after, journal), args.mount, foreground=True,
         nothreads=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
