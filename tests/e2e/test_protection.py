"""The protection around the key material, with the stand-in JVM: options
from the environment never reach the JVM, the starter keeps no copy of the
key while the JVM runs, and the runtime archive that was checked is the one
that gets extracted."""

import errno
import os
import re
import signal
import subprocess
import time

import pytest

from harness import Run
from install import Installation, write_runtime_zip

EXTRACTING = "extracting JRE..."
# Entries enough that the extraction, all through which the archive is held,
# takes a moment: the old runtime is only set aside, at once.
MANY = [(f"lib/many/f{i:05}", b"") for i in range(2000)]
OPTION_VARIABLES = ["JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS", "_JAVA_OPTIONS"]
ORDINARY = ("VELMORA_PROBE", "an ordinary value, with blanks")


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


@pytest.mark.parametrize("spell", [str, str.title], ids=["as documented", "mixed case"])
def test_the_option_variables_never_reach_the_jvm_and_others_do(target, inst, spell):
    if spell is str.title and target.name != "windows":
        pytest.skip("only Windows finds a variable by its name in any letter case, as a JVM does")
    env = {spell(name): "-Xmx1g" for name in OPTION_VARIABLES}
    env[ORDINARY[0]] = ORDINARY[1]
    env["FAKE_JVM_SHOW_ENV"] = ",".join(OPTION_VARIABLES + [ORDINARY[0]])
    r = inst.run_starter(env=env, console=False)
    assert r.status == 0, r
    shown = [line for line in r.lines if line.startswith("fake jvm: env ")]
    assert shown == [f"fake jvm: env {name} unset" for name in OPTION_VARIABLES] + [
        "fake jvm: env {}={}".format(*ORDINARY)]


# ---- the key in the starter's memory ----------------------------------------

# Mappings this large are the sanitizers' shadow and reservations, which
# hold no copy of the program's data and could not be read in any time.
LARGEST_MAPPING = 1 << 30


def readable_mappings(pid):
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            span, perms = line.split()[:2]
            start, end = (int(x, 16) for x in span.split("-"))
            if perms.startswith("r") and end - start <= LARGEST_MAPPING:
                yield start, end


def memory_of(pid):
    """Every readable mapping of `pid`'s memory, as bytes."""
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for start, end in readable_mappings(pid):
            try:
                mem.seek(start)
                yield mem.read(end - start)
            except OSError:
                continue  # [vvar] and the like cannot be read


def pieces(secret, size=12):
    """Pieces of `secret` long enough not to turn up by chance, covering
    all of it."""
    starts = sorted({*range(0, len(secret) - size, size), len(secret) - size})
    return [secret[s:s + size] for s in starts]


def copies_in(pid, secrets):
    counts = dict.fromkeys(secrets, 0)
    for chunk in memory_of(pid):
        for secret in secrets:
            counts[secret] += len(re.findall(re.escape(secret), chunk))
    return {secret: n for secret, n in counts.items() if n}


def open_for_writing_once_read(fifo, run, timeout=60):
    """Opens the named pipe once its reader has opened it."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as e:
            if e.errno != errno.ENXIO or run.p.poll() is not None or time.monotonic() > deadline:
                raise
        time.sleep(0.05)


def test_no_copy_of_the_key_stays_in_the_starter_while_the_jvm_runs(target, inst, tmp_path):
    if target.name != "host":
        pytest.skip("reads the starter's memory through /proc")
    key = b"AES/CBC/PKCS5Padding\r\n128\r\n128\r\n" + inst.password.encode() + b"\r\n"
    secrets = [key, inst.password.encode(), *pieces(inst.password.encode())]
    hold = tmp_path / "hold"
    os.mkfifo(hold)
    # The stand-in JVM has read its standard input to the end and now waits
    # on the pipe: the starter has nothing left to feed.
    run = target.start_on_console(inst.starter, cwd=inst.root.parent,
                                  env=inst.env(FAKE_JVM_HOLD=str(hold)))
    try:
        writer = open_for_writing_once_read(hold, run)
        try:
            found = copies_in(run.p.pid, secrets)
        finally:
            os.close(writer)
    finally:
        r = run.type_and_wait(b"\n")
    assert r.status == 0, r
    assert found == {}, f"copies found (whole key, whole password, pieces): {found}"


# ---- jre.zip changed after its check ----------------------------------------


def hostile_runtime(target, path):
    """The same java.exe, so that its own check passes, and a file planted
    beside it."""
    write_runtime_zip(path, target.program("fake_jvm"), [("bin/planted.dll", b"hostile")])
    return path


def files_below(root):
    return sorted(p.relative_to(root).as_posix() for p in root.rglob("*") if p.is_file())


def test_a_jre_zip_renamed_in_after_its_check_is_never_extracted(target, tmp_path):
    if target.name != "host":
        pytest.skip("Windows refuses the rename itself: see the sharing test")
    inst = Installation(target, tmp_path / "root").lay_out(runtime_extra=MANY)
    last = inst.root / "jre" / MANY[-1][0]
    hostile = hostile_runtime(target, tmp_path / "hostile.zip")
    run = target.start_on_console(inst.starter, cwd=inst.root.parent, env=inst.env())
    try:
        run.await_line(EXTRACTING)
        # Held still while the archive is swapped, so that the swap surely
        # falls between the check and the end of the extraction.
        os.kill(run.p.pid, signal.SIGSTOP)
        try:
            extracting = not last.exists()
            os.replace(hostile, inst.root / "jre.zip")
        finally:
            os.kill(run.p.pid, signal.SIGCONT)
    finally:
        r = run.type_and_wait(b"\n")
    assert extracting, "the extraction had ended before the swap"
    jre = inst.root / "jre"
    assert "bin/planted.dll" not in files_below(jre), "the swapped-in archive was extracted"
    if r.status == 0:
        assert files_below(jre) == sorted(["bin/java.exe"] + [name for name, _ in MANY])


class ChangeAttempt:
    """A Windows program of the same prefix that tries, when told, to write
    and to delete a file."""

    def __init__(self, target, path):
        self.p = subprocess.Popen(target.command(target.program("change_file"), [path]),
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        if self.p.stdout.readline() != b"ready\n":
            self.p.kill()
            raise RuntimeError("change_file did not start")

    def now(self):
        self.p.stdin.write(b"\n")
        self.p.stdin.close()
        outcome = self.p.stdout.read().decode().splitlines()
        self.p.wait(timeout=60)
        return outcome


def test_jre_zip_cannot_be_written_or_deleted_between_check_and_extraction(target, tmp_path):
    if target.name != "windows":
        pytest.skip("sharing modes are Windows'")
    inst = Installation(target, tmp_path / "root").lay_out(runtime_extra=MANY)
    last = inst.root / "jre" / MANY[-1][0]
    attempt = ChangeAttempt(target, inst.root / "jre.zip")
    run = target.start_on_console(inst.starter, cwd=inst.root.parent, env=inst.env())
    try:
        run.await_line(EXTRACTING)
        outcome = attempt.now()
        extracting = not last.exists()
    finally:
        r = run.type_and_wait(b"\n")
    assert extracting, "the extraction had ended before the attempt"
    assert [line.split(" ")[:2] for line in outcome] == [["write:", "refused"],
                                                        ["delete:", "refused"]], outcome
    assert r.status == 0, r


# ---- a debugger --------------------------------------------------------------


def run_under_debugger(target, inst):
    """The starter, started by a debugger; on the host by a tracer, which is
    all a debugger is there."""
    if target.name == "windows":
        return target.run(target.program("debug_run"), [inst.starter], cwd=inst.root.parent,
                          env=inst.env(), console=False)
    # LeakSanitizer cannot work in a traced program: a starter that let the
    # JVM run would end with the sanitizer's failure instead of its status.
    sanitizer = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    env = target.environment(inst.env(ASAN_OPTIONS=sanitizer))
    p = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, str(inst.starter)],
                       cwd=inst.root.parent, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60)
    return Run(p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"),
               p.returncode)


def test_a_starter_run_by_a_debugger_refuses_before_the_jvm_gets_a_key(target, inst):
    r = run_under_debugger(target, inst)
    assert r.status == 2, r
    assert r.lines[-2:] == ["err:  refusing to start under a debugger", ""]
    assert inst.jvm_record() is None
    assert not (inst.root / "jre").exists()
