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
import shutil
import subprocess
import tempfile
import termios
import time
from pathlib import Path, PurePath

from harness import ConsoleRun, Target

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

    def start_on_console(self, exe, args=(), cwd=None, env=None):
        return self._start(exe, args, cwd, env, "-")

    def run_without_console_input(self, exe, args, cwd, stdin_bytes, env, timeout):
        source = "NUL"
        if stdin_bytes is not None:
            source = self._scratch_file("input")
            source.write_bytes(stdin_bytes)
        return self._start(exe, args, cwd, env, source).type_and_wait(b"", timeout)

    def hold_open(self, path):
        """Keeps `path` open without sharing inside Wine until released: only
        processes of the same prefix see it held."""
        return FileHolder(self.command(self.program("hold_file"), [Path(path)]))

    def _scratch_file(self, kind):
        return self.scratch / f"{kind}-{next(self.serial)}"

    def _start(self, exe, args, cwd, env, source):
        status_file = self._scratch_file("status")
        cmd = self.command(self.program("exit_code"), [status_file, source, Path(exe), *args])

        def status_of(wine_status):
            if status_file.exists():
                return int(status_file.read_text())
            return wine_status

        return WineConsoleRun(cmd, cwd, self.environment(env), status_of)


class WineConsoleRun(ConsoleRun):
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
