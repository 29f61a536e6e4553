"""The windows build, run under Wine in the build's own prefix.

Every program runs below the test program exit_code, which reads the child's
whole 32-bit exit code (a Linux parent of Wine sees only its low byte) and
gives the child its standard input. Wine makes a console only when one of the
standard handles it starts with is a terminal, so exit_code always gets a
pseudo-terminal: a program run without console input then has the null
device or a file as standard input but is still attached to a console, as
the starter is when the launcher runs it.
"""

import itertools
import os
import pty
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time
from pathlib import Path, PurePath

from harness import ConsoleRun, Run, Target, kernel_waits, processes, record_report

RUNNER = Path(__file__).resolve().parents[1] / "wine" / "run.sh"


class WindowsTarget(Target):
    name = "windows"
    exe = ".exe"
    sep = "\\"

    def __init__(self, build_dir):
        super().__init__(build_dir)
        self.prefix = self.build_dir / "wine"
        self.scratch = Path(tempfile.mkdtemp(prefix="velmora-wine-"))
        self.serial = itertools.count()

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def native_path(self, path):
        # Wine shows the Linux file system as drive Z:.
        text = str(path).replace("/", "\\")
        if text.startswith("\\\\"):  # already a Windows network or extended path
            return text
        return "Z:" + text if text.startswith("\\") else text

    def console_preamble(self):
        # chcp's own report, which ends its line with CR LF.
        return ["Active code page: 65001\r"]

    def mode_after_quick_edit(self):
        return "mode: 0x1B7"

    def command(self, exe, args):
        """Runs `exe` under Wine; arguments that are paths are given in
        Windows form."""
        native = [self.native_path(a) if isinstance(a, PurePath) else str(a) for a in args]
        return [str(RUNNER), str(self.prefix), str(exe), *native]

    def start_on_console(self, exe, args=(), cwd=None, env=None, survives_hangup=False):
        return self._start(exe, args, cwd, env, "-", survives_hangup)

    def run_without_console_input(self, exe, args, cwd, stdin_bytes, env, timeout):
        source = "NUL"
        if stdin_bytes is not None:
            source = self._scratch_file("input")
            source.write_bytes(stdin_bytes)
        return self._start(exe, args, cwd, env, source).type_and_wait(b"", timeout)

    def run_reading(self, exe, fd, args=(), cwd=None, env=None, timeout=60):
        # The runner hands its own standard input, the shared file, to the
        # program; standard error on a terminal gives them a console, and
        # standard output stays a pipe, free of the console's escapes.
        status_file = self._scratch_file("status")
        cmd = self.command(self.program("exit_code"), [status_file, "-", Path(exe), *args])
        master, slave = pty.openpty()
        try:
            p = subprocess.Popen(cmd, cwd=cwd, env=self.environment(env), stdin=fd,
                                 stdout=subprocess.PIPE, stderr=slave, start_new_session=True)
        finally:
            os.close(slave)
        console = []
        drain = threading.Thread(target=lambda: console.append(read_to_end(master)), daemon=True)
        drain.start()
        try:
            try:
                out, _ = p.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                raise AssertionError(record_report(f"no exit after {timeout} s: {cmd}")) from None
            drain.join(timeout)
        finally:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
            os.close(master)
        status = int(status_file.read_text()) if status_file.exists() else p.returncode
        return Run(out.decode("utf-8", "replace"),
                   b"".join(console).decode("utf-8", "replace"), status)

    def kill_tree(self, running, root):
        # Wine's TerminateProcess is a SIGKILL to the process. Its processes
        # run in no process group of their own, so they are found by the
        # programs they run: the runner names its program on its command
        # line, and every other program lives in the installation.
        running.killed = True
        marks = [self.native_path(root).encode() + b"\\", str(root).encode() + b"/"]
        for pid in processes_whose_command_line_has(marks):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def hold_open(self, path):
        """Keeps `path` open without sharing inside Wine until released: only
        processes of the same prefix see it held."""
        return FileHolder(self.command(self.program("hold_file"), [Path(path)]))

    def hold(self, path, *modes):
        """Keeps `path` open inside Wine as hold_file's `modes` say
        (share-read, share-all, folder, for=SECONDS) until released or until
        its time is up."""
        return FileHolder(self.command(self.program("hold_file"), [Path(path), *modes]))

    def _scratch_file(self, kind):
        return self.scratch / f"{kind}-{next(self.serial)}"

    def _start(self, exe, args, cwd, env, source, survives_hangup=False):
        status_file = self._scratch_file("status")
        cmd = self.command(self.program("exit_code"), [status_file, source, Path(exe), *args])

        def status_of(wine_status, stderr):
            if status_file.exists():
                return int(status_file.read_text())
            # exit_code records every status of its program, crashes
            # included, and ends with 125 when it cannot start it; without a
            # record, a positive status is Wine's own failure to run
            # exit_code (a negative one is the signal of a killed run).
            if wine_status > 0 and wine_status != 125:
                raise AssertionError(record_report(
                    f"Wine did not run {cmd}: status {wine_status}\n"
                    f"standard error:\n{stderr}"))
            return wine_status

        return WineConsoleRun(cmd, cwd, self.environment(env), status_of, survives_hangup,
                              self.prefix)


def read_to_end(fd):
    data = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # a terminal whose other side has closed
            return data
        if not chunk:
            return data
        data += chunk


def prefix_servers(prefix):
    """The Wine server of `prefix`: it works in a directory named after
    the prefix's device and inode."""
    try:
        st = prefix.stat()
    except OSError:
        return []
    mark = f"/server-{st.st_dev:x}-{st.st_ino:x}"
    found = []
    for pid, line in processes():
        if b"wineserver" not in line:
            continue
        try:
            if os.readlink(f"/proc/{pid}/cwd").endswith(mark):
                found.append(pid)
        except OSError:  # ended meanwhile
            continue
    return found


def processes_whose_command_line_has(marks):
    return [pid for pid, line in processes() if any(mark in line for mark in marks)]


class WineConsoleRun(ConsoleRun):
    def __init__(self, cmd, cwd, env, status_of, survives_hangup, prefix):
        super().__init__(cmd, cwd, env, status_of, survives_hangup)
        self.prefix = prefix

    def more_of_hang(self):
        # Every program of the prefix asks its one server for each file
        # operation: a server that waits itself holds them all.
        servers = prefix_servers(self.prefix)
        return "".join(f"\nWine's server {pid} of the prefix waits in {kernel_waits(pid)}"
                       for pid in servers) or "\nno Wine server runs for the prefix"

    def keys_for(self, typed):
        # Wine's console reads the terminal raw, where Enter is CR; LF would
        # be Ctrl+J.
        return typed.replace(b"\n", b"\r")

    def await_reading(self):
        # Wine's console leaves canonical mode when it starts reading keys,
        # and drops whatever was typed before.
        deadline = time.monotonic() + 30
        while termios.tcgetattr(self.master)[3] & termios.ICANON:
            if time.monotonic() > deadline or self.p.poll() is not None:
                return
            time.sleep(0.01)


class FileHolder:
    def __init__(self, cmd):
        self.p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        if self.p.stdout.readline() != b"held\n":
            self.p.kill()
            raise RuntimeError(f"could not hold a file open: {cmd}")

    def release(self):
        self.p.stdin.close()
        self.p.wait(timeout=60)
