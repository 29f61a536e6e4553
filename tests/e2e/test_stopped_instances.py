"""No stopped instance blocks the next: one waiting for Enter at its error
has given the installation up, and a killed launcher takes its starter and
their JVM with it; what the service itself starts, a self-update's new
launcher, lives on."""

import os
import signal
import time
from pathlib import Path

import pytest

from harness import processes
from install import Installation
from test_one_instance import (JVM_DONE, WAITING, await_file, jvm_processes,
                               end_jvms_left, new_launcher_command, start_held,
                               start_held_without_hangup)


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def await_error(running, timeout=60):
    """Returns once the program shows its fatal stop: it now waits for Enter."""
    with running.arrived:
        running.arrived.wait_for(lambda: b"\nerr:  " in b"\n" + b"".join(running.out)
                                 or (running.out and not running.out[-1]), timeout)
        assert b"\nerr:  " in b"\n" + b"".join(running.out), b"".join(running.out)


def break_for(inst, program):
    """A cause that stops `program` while it holds the lock, and its mending."""
    if program == "launcher":
        (inst.root / "version-task.txt").mkdir()
        return lambda: (inst.root / "version-task.txt").rmdir()
    (inst.root / "config.yaml").write_text("logLevel: verbose\n")
    return lambda: (inst.root / "config.yaml").write_text("")


@pytest.mark.parametrize("program", ["launcher", "starter"])
def test_an_instance_waiting_at_its_error_does_not_block_the_next(target, inst, program):
    mend = break_for(inst, program)
    exe = inst.launcher if program == "launcher" else inst.starter
    stopped = target.start_on_console(exe, cwd=inst.root.parent, env=inst.env())
    try:
        await_error(stopped)
        assert stopped.still_running_after(0.2)
        mend()
        r = inst.run_launcher(console=False)
    finally:
        first = stopped.type_and_wait(b"\n")
    assert first.status == 2, first
    assert r.status == 0, r
    assert WAITING not in r.lines
    assert JVM_DONE in r.lines


def launcher_processes(target, inst):
    """The installation's launchers now running, the earliest started first."""
    marks = [str(inst.launcher).encode() + b"\0", target.native_path(inst.launcher).encode()]
    found = [pid for pid, line in processes() if any(m in line for m in marks)
             and b"exit_code" not in line and b"run.sh" not in line and b"/bin/sh" not in line]

    def started(pid):
        try:
            return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[19])
        except (OSError, IndexError):  # ended meanwhile
            return 0
    return sorted(found, key=started)


def await_gone(target, inst, timeout=30):
    deadline = time.monotonic() + timeout
    while jvm_processes(target, inst) and time.monotonic() < deadline:
        time.sleep(0.05)
    return jvm_processes(target, inst)


def test_a_killed_launcher_takes_its_starter_and_jvm_with_it(target, inst, tmp_path):
    running = start_held_without_hangup(inst, inst.launcher, tmp_path / "never")
    try:
        launchers = launcher_processes(target, inst)
        assert len(launchers) == 1, launchers
        os.kill(launchers[0], signal.SIGKILL)
        left = await_gone(target, inst)
    finally:
        target.kill_tree(running, inst.root)
        end_jvms_left(target, inst)
        running.type_and_wait()
    assert left == []
    r = inst.run_launcher()
    assert r.status == 0, r
    assert WAITING not in r.lines


def test_a_self_update_outlives_the_old_launcher_killed(target, inst, tmp_path):
    status_file = tmp_path / "new-launcher-status"
    old = start_held(inst, inst.launcher, tmp_path / "never", survives_hangup=True,
                     FAKE_JVM_START=new_launcher_command(target, inst, status_file))
    try:
        # The new launcher, the service's child, waits for the old instance,
        # whose launcher the service manager then kills.
        old.await_line(WAITING)
        launchers = launcher_processes(target, inst)
        assert len(launchers) == 2, launchers
        os.kill(launchers[0], signal.SIGKILL)
        new_status = await_file(status_file)
    finally:
        target.kill_tree(old, inst.root)
        end_jvms_left(target, inst)
        r = old.type_and_wait()
    assert new_status == "0", r
    assert r.lines.count(JVM_DONE) == 1, r
