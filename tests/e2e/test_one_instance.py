"""One instance per installation: a second start waits for the running one
instead of rebuilding its runtime under it, a self-update started by the
service itself is applied once the old instance has ended, a wait that runs
out touches nothing, and a killed starter takes its JVM with it."""

import os
import signal
import time
import zipfile
from pathlib import Path

import pytest

from harness import processes
from install import Installation

WAITING = "waiting for the running instance of this installation to end"
STILL_RUNNING = "err:  another instance of this installation is still running"
JVM_WAITING = "fake jvm: waiting"
JVM_DONE = "fake jvm: 36 arguments, 84 bytes of input"


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def held_jvm_env(inst, release, **extra):
    """The stand-in JVM stays alive until the file `release` appears."""
    return inst.env(FAKE_JVM_WAIT_FOR=inst.target.native_path(release), **extra)


def start_held(inst, program, release, survives_hangup=False, **extra):
    running = inst.target.start_on_console(program, cwd=inst.root.parent,
                                           env=held_jvm_env(inst, release, **extra),
                                           survives_hangup=survives_hangup)
    running.await_line(JVM_WAITING)
    return running


def start_held_without_hangup(inst, program, release):
    """For a test of what a killed program takes with it. Under Wine the
    run's first program leads a session whose terminal is its own; once the
    killed program has ended, it ends too, and the system hangs up on the
    rest of the session, which ends them whatever binds them (Windows hangs
    up on nobody). So the hangup is ignored: the binding alone ends them."""
    return start_held(inst, program, release, survives_hangup=True)


def runtime_state(inst):
    """Each runtime file's identity, time of change and bytes."""
    state = {}
    for p in sorted((inst.root / "jre").rglob("*")):
        s = p.stat()
        state[p.relative_to(inst.root).as_posix()] = (
            s.st_ino, s.st_mtime_ns, p.read_bytes() if p.is_file() else None)
    return state


def tree_state(root):
    return {p.relative_to(root).as_posix(): (p.stat().st_mtime_ns,
                                             p.read_bytes() if p.is_file() else None)
            for p in sorted(root.rglob("*"))}


def write_package(inst, name, entries):
    path = inst.root / "version" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        for entry, data in entries:
            z.writestr(entry, data)
    (inst.root / "version-task.txt").write_bytes(name.encode())


@pytest.mark.parametrize("second", ["launcher", "starter"])
def test_a_second_start_waits_and_leaves_the_running_runtime_alone(target, inst, tmp_path,
                                                                    second):
    release = tmp_path / "release"
    first = start_held(inst, inst.launcher, release)
    try:
        before = runtime_state(inst)
        program = inst.launcher if second == "launcher" else inst.starter
        waiting = target.start_on_console(program, cwd=inst.root.parent, env=inst.env())
        try:
            waiting.await_line(WAITING)
            assert runtime_state(inst) == before
        finally:
            release.touch()
            r2 = waiting.type_and_wait()
    finally:
        release.touch()
        r1 = first.type_and_wait()
    assert r1.status == 0, r1
    assert WAITING not in r1.lines
    assert r2.status == 0, r2
    assert r2.lines.count(WAITING) == 1
    assert r2.lines[-2] == JVM_DONE


def new_launcher_command(target, inst, status_file):
    """What the service runs to restart into an upgrade, its status kept."""
    if target.name == "host":
        return "|".join(["/bin/sh", "-c", '"$1"; echo $? > "$2"', "sh", str(inst.launcher),
                         str(status_file)])
    return "|".join(target.native_path(p) for p in (
        target.program("exit_code"), status_file)) + "|NUL|" + target.native_path(inst.launcher)


def await_file(path, timeout=120):
    deadline = time.monotonic() + timeout
    while not path.exists() or not path.read_text().strip():
        if time.monotonic() > deadline:
            raise AssertionError(f"no {path} after {timeout} s")
        time.sleep(0.05)
    return path.read_text().strip()


def test_a_self_update_started_by_the_service_is_applied(target, inst, tmp_path):
    release = tmp_path / "release"
    status_file = tmp_path / "new-launcher-status"
    # The new launcher is the service's child and outlives the old
    # instance, as a program left on a console does on Windows.
    old = start_held(inst, inst.launcher, release, survives_hangup=True,
                     FAKE_JVM_START=new_launcher_command(target, inst, status_file))
    try:
        # The new launcher, the service's child, waits for the old instance;
        # meanwhile the service places its package, and then ends.
        old.await_line(WAITING)
        write_package(inst, "u.zip", [
            (f"bin/{inst.starter.name}", inst.starter.read_bytes()),
            ("app/release.txt", b"1.1"),
            ("velmora.lock", b"a package may carry any name"),
        ])
        release.touch()
        # The console the new launcher shares stays until it has ended, as a
        # console stays while a program uses it.
        new_status = await_file(status_file)
    finally:
        release.touch()
        r = old.type_and_wait()
    assert new_status == "0", r
    assert r.status == 0, r
    assert "extract versionZip success, remove version-task.txt" in r.lines
    assert not (inst.root / "version-task.txt").exists()
    assert (inst.root / "app" / "release.txt").read_bytes() == b"1.1"
    assert (inst.root / "velmora.lock").read_bytes() == b"a package may carry any name"
    assert r.lines.count(JVM_DONE) == 2, r


def test_a_wait_that_runs_out_stops_and_touches_nothing(target, inst, tmp_path):
    release = tmp_path / "release"
    first = start_held(inst, inst.starter, release)
    try:
        write_package(inst, "u.zip", [("app/release.txt", b"1.1")])
        before = tree_state(inst.root)
        started = time.monotonic()
        r = inst.target.run(inst.launcher, cwd=inst.root.parent, console=False, env=inst.env(),
                            timeout=180)
        waited = time.monotonic() - started
        after = tree_state(inst.root)
    finally:
        release.touch()
        r1 = first.type_and_wait()
    assert r.status == 2, r
    assert r.lines.count(WAITING) == 1
    assert STILL_RUNNING in r.lines
    # The minute the programs give the running instance, whatever they are
    # built to pass for it; only a lower bound, which no load can break.
    assert waited >= 59, f"gave up after {waited:.1f} s"
    assert "fake jvm" not in r.stdout
    assert after == before
    assert r1.status == 0, r1


def jvm_processes(target, inst):
    """The stand-in JVMs of the installation still running, known by the
    record file in their environment (under Wine too, whose processes carry
    their Windows environment)."""
    mark = f"FAKE_JVM_RECORD={target.native_path(inst.record)}\0".encode()
    found = []
    for pid, line in processes():
        try:
            environment = Path(f"/proc/{pid}/environ").read_bytes()
        except OSError:  # ended meanwhile
            continue
        if b"java.exe" in line and mark in environment:
            found.append(pid)
    return found


def end_jvms_left(target, inst):
    """Ends the stand-in JVMs that a failed binding left running: under Wine
    their command lines name no installation for kill_tree to find."""
    for pid in jvm_processes(target, inst):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def starter_processes(target, inst):
    marks = [str(inst.starter).encode() + b"\0", target.native_path(inst.starter).encode()]
    return [pid for pid, line in processes() if any(m in line for m in marks)
            and b"exit_code" not in line and b"run.sh" not in line]


def test_a_killed_starter_takes_its_jvm_with_it(target, inst, tmp_path):
    running = start_held_without_hangup(inst, inst.starter, tmp_path / "never")
    try:
        assert jvm_processes(target, inst)
        starters = starter_processes(target, inst)
        assert len(starters) == 1, starters
        os.kill(starters[0], signal.SIGKILL)
        deadline = time.monotonic() + 30
        while jvm_processes(target, inst) and time.monotonic() < deadline:
            time.sleep(0.05)
        left = jvm_processes(target, inst)
    finally:
        target.kill_tree(running, inst.root)
        end_jvms_left(target, inst)
        running.type_and_wait()
    assert left == []
    # Nothing of the killed instance holds the installation any more.
    r = inst.run_launcher()
    assert r.status == 0, r
    assert WAITING not in r.lines
