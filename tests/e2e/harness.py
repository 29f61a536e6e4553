"""Running the built programs the way an operator would: on a console.

A Target knows where its build put the programs and how to run one with
standard input on a pseudo-terminal (a console exists), on the null device or
from given bytes, returning what it wrote to standard output and standard
error and its exit status. Target holds what every target shares; HostTarget
runs the native build, and wine.WindowsTarget the windows build under Wine.
"""

import os
import pty
import signal
import subprocess
import threading
from dataclasses import dataclass
from pathlib import Path


@dataclass
class Run:
    stdout: str
    stderr: str
    status: int

    @property
    def lines(self):
        return self.stdout.split("\n")


class Target:
    name = None
    exe = None
    sep = None

    def __init__(self, build_dir):
        self.build_dir = Path(build_dir).resolve()
        self.stage = self.build_dir / "stage"
        self.programs = self.build_dir / "test-programs"
        self.package_tool = package_tool_for(self.build_dir)

    def close(self):
        pass

    def program(self, name):
        return self.programs / (name + self.exe)

    def native_path(self, path):
        """How the program itself names `path`."""
        raise NotImplementedError

    def console_preamble(self):
        """What every program prints before its own first line."""
        raise NotImplementedError

    def mode_after_quick_edit(self):
        raise NotImplementedError

    def command(self, exe, args):
        raise NotImplementedError

    def environment(self, env):
        full_env = dict(os.environ)
        full_env.update(env or {})
        return full_env

    def start_on_console(self, exe, args=(), cwd=None, env=None, survives_hangup=False):
        return ConsoleRun(self.command(exe, args), cwd, self.environment(env),
                          survives_hangup=survives_hangup)

    def run(self, exe, args=(), cwd=None, console=True, typed=b"", stdin_bytes=None, env=None,
            timeout=60):
        """Runs `exe`. With console=True standard input is a terminal and
        `typed` is typed into it; otherwise standard input is `stdin_bytes`,
        or the null device when that is None."""
        if console:
            return self.start_on_console(exe, args, cwd, env).type_and_wait(typed, timeout)
        return self.run_without_console_input(exe, args, cwd, stdin_bytes, env, timeout)

    def run_without_console_input(self, exe, args, cwd, stdin_bytes, env, timeout):
        raise NotImplementedError

    def run_reading(self, exe, fd, args=(), cwd=None, env=None, timeout=60):
        """Runs `exe` with the open file `fd` as its standard input, shared
        with the caller: what the program reads moves the caller's offset."""
        raise NotImplementedError

    def kill_tree(self, running, root):
        """Ends at once, as a crash or a power cut would, a program started
        by start_on_console and every program of the installation `root` it
        started."""
        raise NotImplementedError


class HostTarget(Target):
    name = "host"
    exe = ""
    sep = "/"

    def native_path(self, path):
        return str(path)

    def console_preamble(self):
        return []

    def mode_after_quick_edit(self):
        # A terminal has no Quick Edit; the stand-in's mode never changes.
        return "mode: 0x1F7"

    def command(self, exe, args):
        return [str(exe), *map(str, args)]

    def run_reading(self, exe, fd, args=(), cwd=None, env=None, timeout=60):
        p = subprocess.run(self.command(exe, args), cwd=cwd, env=self.environment(env), stdin=fd,
                           capture_output=True, timeout=timeout)
        return Run(p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"),
                   p.returncode)

    def kill_tree(self, running, root):
        # The program leads a session of its own, which its children join.
        running.killed = True
        os.killpg(running.p.pid, signal.SIGKILL)

    def run_without_console_input(self, exe, args, cwd, stdin_bytes, env, timeout):
        p = subprocess.run(self.command(exe, args), cwd=cwd, env=self.environment(env),
                           input=stdin_bytes,
                           stdin=subprocess.DEVNULL if stdin_bytes is None else None,
                           capture_output=True, timeout=timeout)
        return Run(p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"),
                   p.returncode)


def ignore_hangup():
    """For a run whose programs start others that must outlive it: the
    first program leads the run's session, and when it ends the system
    hangs up on the rest of the session, which Windows never does."""
    signal.signal(signal.SIGHUP, signal.SIG_IGN)


class ConsoleRun:
    """A program running with a pseudo-terminal as its standard input (so
    it has a console) and its output captured. `status_of` turns the exit
    status of the started process, and what it wrote to standard error,
    into the program's exit status."""

    def __init__(self, cmd, cwd, env, status_of=lambda status, stderr: status,
                 survives_hangup=False):
        self.status_of = status_of
        # Set by kill_tree: the status of a killed run is whatever the kill
        # left, not the program's.
        self.killed = False
        self.master, slave = pty.openpty()
        try:
            self.p = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=slave, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, start_new_session=True,
                                      preexec_fn=ignore_hangup if survives_hangup else None)
        finally:
            os.close(slave)
        self.out = []
        self.err = []
        self.arrived = threading.Condition()
        self.readers = [threading.Thread(target=self._collect, args=(f, buf), daemon=True)
                        for f, buf in ((self.p.stdout, self.out), (self.p.stderr, self.err))]
        self.readers.append(threading.Thread(target=self._drain_terminal, daemon=True))
        for t in self.readers:
            t.start()

    def _collect(self, f, buf):
        # As it comes, so that a test can act on a line while the program
        # runs; an empty chunk last marks the end.
        while True:
            chunk = f.read1(65536)
            with self.arrived:
                buf.append(chunk)
                self.arrived.notify_all()
            if not chunk:
                return

    def await_line(self, line, timeout=60):
        """Returns once the program has written `line` as a whole line to
        standard output; raises when its output ends or `timeout` passes
        first."""
        self.await_any_line([line], timeout)

    def await_any_line(self, lines, timeout=60):
        """Returns the first of `lines` that the program writes as a whole
        line to standard output; raises when its output ends or `timeout`
        passes first."""
        wanted = {b"\n" + line.encode() + b"\n": line for line in lines}

        def arrived():
            written = b"\n" + b"".join(self.out)
            return next((line for key, line in wanted.items() if key in written), None)

        with self.arrived:
            self.arrived.wait_for(lambda: arrived() is not None
                                  or (self.out and not self.out[-1]), timeout)
            line = arrived()
            if line is None:
                raise AssertionError(f"no line of {lines!r} in {b''.join(self.out)!r}")
            return line

    def _drain_terminal(self):
        # Keep what the terminal echoes flowing, so nothing can block on it.
        while True:
            try:
                if not os.read(self.master, 4096):
                    return
            except OSError:
                return

    def keys_for(self, typed):
        """What the terminal receives when `typed` is typed."""
        return typed

    def await_reading(self):
        """Returns once text typed now reaches the program."""

    def still_running_after(self, seconds):
        try:
            self.p.wait(timeout=seconds)
            return False
        except subprocess.TimeoutExpired:
            return True

    def type_and_wait(self, typed=b"", timeout=60):
        try:
            if typed:
                self.await_reading()
                os.write(self.master, self.keys_for(typed))
            try:
                self.p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                raise AssertionError(record_report(self.hang_report(timeout))) from None
            for t in self.readers[:2]:
                t.join(timeout)
        finally:
            # The whole session: the program may have children of its own.
            if self.p.poll() is None:
                os.killpg(self.p.pid, signal.SIGKILL)
                self.p.wait()
            os.close(self.master)
        err = b"".join(self.err).decode("utf-8", "replace")
        status = self.p.returncode if self.killed else self.status_of(self.p.returncode, err)
        return Run(b"".join(self.out).decode("utf-8", "replace"), err, status)

    def hang_report(self, timeout):
        """What a run that did not end in `timeout` seconds had printed, and
        which programs were still running: enough to tell where it hung."""
        with self.arrived:
            out = b"".join(self.out).decode("utf-8", "replace")
            err = b"".join(self.err).decode("utf-8", "replace")
        alive = "\n".join(f"  {pid}: {line} (waits in {kernel_waits(pid)})"
                          for pid, line in self.running_programs())
        return (f"no exit after {timeout} s: {self.p.args}\n"
                f"standard output so far:\n{out}\nstandard error so far:\n{err}\n"
                f"still running:\n{alive}{self.more_of_hang()}")

    def more_of_hang(self):
        """What a target adds to a report of a run that did not end."""
        return ""

    def running_programs(self):
        """(pid, command line) of the processes of this run's session."""
        found = []
        for pid, line in processes():
            try:
                if os.getsid(pid) != self.p.pid:
                    continue
            except OSError:  # ended meanwhile
                continue
            found.append((pid, line.replace(b"\0", b" ").decode("utf-8", "replace").strip()))
        return found


def kernel_waits(pid):
    """Where in the kernel each thread of `pid` waits, and its state: a
    hang in a program's own wait, in a pipe or socket, or in the disk
    (D, the file system's journal) tells itself so."""
    waits = []
    for task in sorted(Path(f"/proc/{pid}/task").glob("*")):
        try:
            where = (task / "wchan").read_text()
            state = (task / "stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:  # ended meanwhile
            continue
        waits.append(f"{where if where not in ('', '0') else 'running'} {state}")
    return ", ".join(sorted(set(waits))) or "nothing: ended"


def processes():
    """(pid, command line as /proc gives it) of every process now running."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            line = (entry / "cmdline").read_bytes()
        except OSError:  # ended meanwhile
            continue
        yield int(entry.name), line


# Where reports of runs that hung, or that Wine did not start, are kept
# beside the test log: a failure that a rerun covers must still leave a
# trace. Set by the suite's configuration.
report_log = None


def record_report(report):
    if report_log is not None:
        with open(report_log, "a", encoding="utf-8") as log:
            log.write(report + "\n\n")
    return report


def package_tool_for(build_dir):
    """The tool that packages the installations under test: the host build's,
    also for a windows build, whose own velmora-package.exe the tests that
    are about the tool run under Wine (VELMORA_PACKAGE_TOOL names another)."""
    named = os.environ.get("VELMORA_PACKAGE_TOOL")
    if named:
        return Path(named)
    own = build_dir / "stage" / "tools" / "velmora-package"
    return own if own.exists() else build_dir.parent / "host" / "stage" / "tools" / "velmora-package"


def make_target(name, build_dir):
    if name == "host":
        return HostTarget(build_dir)
    from wine import WindowsTarget
    return WindowsTarget(build_dir)
