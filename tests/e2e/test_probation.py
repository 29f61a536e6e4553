"""A newly applied version on probation, through the real programs: one that
cannot start is put back after its first start and the installed version
starts in the same run, with every installed file as before; the same
package named again changes nothing; a good one is kept, also when its
launcher is killed while it proves itself; starts cut short count against a
budget of their own."""

import os
import random
import time

import pytest

import zips
from install import Installation, write_runtime_zip
from lazydisk import LazyDisk, unavailable
from test_one_instance import JVM_WAITING, WAITING, await_file, new_launcher_command
from test_package_tool import run_tool

PACKAGE = "next.zip"
DID_NOT_START = "err:  the new version did not start: "
REFUSED = ("err:  failed to extract versionZip: this package's version did not start and was "
           "put back; it is refused while its bytes are the same")
PROVING_PROGRAM = "velmora_quick_proof"


def snapshot(root):
    """Every file and folder below the root, with its bytes; but what the
    launcher keeps for probation and refusals in version/setaside."""
    return {str(p.relative_to(root)): (p.read_bytes() if p.is_file() else None)
            for p in sorted(root.rglob("*"))
            if p.relative_to(root).parts[:2] != ("version", "setaside")}


def without_old_runtimes(tree):
    """A tree without the runtimes a killed start left to be removed, which
    the next start removes."""
    return {name: data for name, data in tree.items() if not name.startswith("velmora.old-jre")}


@pytest.fixture
def started(target, tmp_path):
    """An installation that has started once, so that a later start changes
    nothing of its own."""
    inst = Installation(target, tmp_path / "root").lay_out()
    assert inst.run_launcher(console=False).status == 0
    return inst


class NewVersion:
    """The files of a version package, made beside the installation."""

    def __init__(self, inst):
        self.inst = inst
        self.work = inst.root.parent / "new-version"
        self.work.mkdir(exist_ok=True)
        self.entries = [zips.Entry("app/added/readme.txt", b"a file of the new version\n"),
                        zips.Entry("webroot/index.html", b"<p>new</p>\n")]

    def add(self, name, data):
        self.entries.append(zips.Entry(name, data))
        return self

    def application(self, data):
        path = self.work / "velmora.jar"
        path.write_bytes(data)
        return self.add("target/velmora.jar", data)

    def runtime(self, prefix=""):
        path = self.work / "jre.zip"
        write_runtime_zip(path, self.inst.target.program("fake_jvm"),
                          [("release", b"a new runtime\n")], prefix)
        return self.add("jre.zip", path.read_bytes())

    def starter(self, program=None, nested_runtime=False):
        """The starter packaged for the package's archives, or the
        installed ones where it brings none."""
        out = self.work / self.inst.starter.name
        app, runtime = self.work / "velmora.jar", self.work / "jre.zip"
        self.inst.package(starter=program, output=out, nested_runtime=nested_runtime,
                          app_archive=app if app.exists() else None,
                          runtime_archive=runtime if runtime.exists() else None)
        return self.add(f"bin/{self.inst.starter.name}", out.read_bytes())

    def unpackaged_starter(self):
        staged = self.inst.target.stage / "bin" / self.inst.starter.name
        return self.add(f"bin/{self.inst.starter.name}", staged.read_bytes())

    def package(self):
        return zips.zip_bytes(self.entries)


def place(inst, package, name=PACKAGE):
    (inst.root / "version").mkdir(exist_ok=True)
    (inst.root / "version" / name).write_bytes(package)
    (inst.root / "version-task.txt").write_bytes(name.encode())


def jre_zip_without_starter(inst):
    return NewVersion(inst).runtime()


def never_packaged_starter(inst):
    return NewVersion(inst).unpackaged_starter()


def nested_runtime(inst):
    return NewVersion(inst).runtime(prefix="jdk/").starter(nested_runtime=True)


def failing_application(inst):
    return NewVersion(inst).application(b"fake-app version=2 exit=1\n").starter()


def good_version(inst):
    return NewVersion(inst).application(b"fake-app version=2\n").starter()


def jvm_app(inst):
    record = inst.jvm_record()
    assert record is not None, "no JVM ran"
    return record["app"]


def installed_app(inst):
    return (inst.root / "target" / "velmora.jar").read_bytes()[:64]


def errors(run):
    return [line for line in run.lines if line.startswith("err:")]


# The first three could be refused before anything is written, as verify
# foresees them; the fourth only its first start shows. Either way the
# installed version starts in the same run, every installed file as before.
@pytest.mark.parametrize("version, foreseeable", [
    (jre_zip_without_starter, True),
    (never_packaged_starter, True),
    (nested_runtime, True),
    (failing_application, False),
], ids=["jre-zip-without-starter", "never-packaged-starter", "nested-runtime",
        "failing-application"])
def test_a_version_that_cannot_start_leaves_the_installed_one_starting(
        target, started, version, foreseeable):
    old_app = installed_app(started)
    place(started, version(started).package())
    before = snapshot(started.root)
    r = started.run_launcher(console=False)
    assert r.status == 0, r
    if not foreseeable:
        assert "extract versionZip success, remove version-task.txt" in r.lines
        assert errors(r)[-1] == DID_NOT_START + "exit status 2", r
    assert snapshot(started.root) == before
    assert jvm_app(started) == old_app

    # Named again, the same package changes nothing: one line says why.
    r = started.run_launcher(console=False)
    assert r.status == 0, r
    assert len(errors(r)) == 1, r
    if not foreseeable:
        assert errors(r) == [REFUSED], r
    assert snapshot(started.root) == before
    assert jvm_app(started) == old_app


def test_a_different_package_under_the_same_name_is_applied(target, started):
    place(started, failing_application(started).package())
    assert started.run_launcher(console=False).status == 0
    place(started, good_version(started).package())
    r = started.run_launcher(console=False)
    assert r.status == 0, r
    assert not any(line.startswith("err:") for line in r.lines), r
    assert jvm_app(started) == b"fake-app version=2\n"
    assert not (started.root / "version-task.txt").exists()


def test_a_good_version_is_kept_and_what_was_set_aside_goes(target, started):
    place(started, good_version(started).package())
    r = started.run_launcher(console=False)
    assert r.status == 0, r
    assert not any(line.startswith("err:") for line in r.lines), r
    assert jvm_app(started) == b"fake-app version=2\n"
    kept = snapshot(started.root)
    r = started.run_launcher(console=False)
    assert r.status == 0, r
    assert snapshot(started.root) == kept
    assert not (started.root / "version" / "setaside").exists()


def start_held_until(inst, release, **env):
    """The launcher, its JVM kept alive until `release` appears."""
    running = inst.target.start_on_console(
        inst.launcher, cwd=inst.root.parent,
        env=inst.env(FAKE_JVM_WAIT_FOR=inst.target.native_path(release), **env))
    running.await_line(JVM_WAITING)
    return running


def kill(inst, running):
    inst.target.kill_tree(running, inst.root)
    running.type_and_wait(b"")


def test_a_good_version_whose_launcher_is_killed_during_probation_is_kept(
        target, started, tmp_path):
    place(started, good_version(started).package())
    release = tmp_path / "release"
    kill(started, start_held_until(started, release))
    applied = snapshot(started.root)
    release.touch()
    r = started.run_launcher(console=False,
                             env={"FAKE_JVM_WAIT_FOR": target.native_path(release)})
    assert r.status == 0, r
    assert not any(line.startswith("err:") for line in r.lines), r
    assert jvm_app(started) == b"fake-app version=2\n"
    assert without_old_runtimes(snapshot(started.root)) == without_old_runtimes(applied)


@pytest.mark.parametrize("kills", [1, 3])
def test_a_failing_version_whose_starts_are_cut_short_is_put_back_within_the_budget(
        target, started, tmp_path, kills):
    old_app = installed_app(started)
    place(started, failing_application(started).package())
    before = snapshot(started.root)
    release = tmp_path / "release"
    for _ in range(kills):
        kill(started, start_held_until(started, release))
    release.touch()
    r = started.run_launcher(console=False,
                             env={"FAKE_JVM_WAIT_FOR": target.native_path(release)})
    assert r.status == 0, r
    failed = [line for line in r.lines if line.startswith(DID_NOT_START)]
    # Within the budget the version gets its start, and fails it; past it,
    # it is put back before its starter runs.
    reason = "exit status 2" if kills < 3 else "its start was cut short 3 times"
    assert failed == [DID_NOT_START + reason], r
    assert snapshot(started.root) == before
    assert jvm_app(started) == old_app


def proven(target, inst):
    """Whether verify no longer finds the installed version on probation."""
    r = run_tool(target, "verify", "--root", inst.root)
    return not any("is on probation" in line for line in r.lines)


def test_the_proof_is_written_while_the_jvm_runs_and_a_later_failure_keeps_the_version(
        target, started, tmp_path):
    version = NewVersion(started).application(b"fake-app version=2\n")
    version.starter(program=target.program(PROVING_PROGRAM))
    place(started, version.package())
    release = tmp_path / "release"
    running = start_held_until(started, release, FAKE_JVM_EXIT="1")
    try:
        deadline = time.monotonic() + 60
        while not proven(target, started):
            assert time.monotonic() < deadline, "never proven while the JVM ran"
            time.sleep(0.2)
        kept = snapshot(started.root)
        release.touch()
        running.await_line("err:  exit status 2")
    finally:
        r = running.type_and_wait(b"\n")
    assert r.status == 2, r
    assert not any(line.startswith(DID_NOT_START) for line in r.lines), r
    assert snapshot(started.root) == kept
    assert installed_app(started) == b"fake-app version=2\n"


def test_a_self_update_during_probation_proves_the_version_and_applies_the_next(
        target, started, tmp_path):
    place(started, good_version(started).package())
    release = tmp_path / "release"
    status_file = tmp_path / "new-launcher-status"
    # The new version's JVM starts the launcher, which waits for this
    # instance; meanwhile the service places the next package and ends.
    running = target.start_on_console(
        started.launcher, cwd=started.root.parent, survives_hangup=True,
        env=started.env(FAKE_JVM_WAIT_FOR=target.native_path(release),
                        FAKE_JVM_START=new_launcher_command(target, started, status_file)))
    try:
        running.await_line(WAITING)
        place(started, zips.zip_bytes([zips.Entry("app/second.txt", b"the next package\n")]),
              "second.zip")
        release.touch()
        new_status = await_file(status_file)
    finally:
        release.touch()
        r = running.type_and_wait()
    assert new_status == "0", r
    assert r.status == 0, r
    assert not any(line.startswith("err:") for line in r.lines), r
    assert (started.root / "app" / "second.txt").read_bytes() == b"the next package\n"
    assert installed_app(started) == b"fake-app version=2\n"
    assert jvm_app(started) == b"fake-app version=2\n"
    assert not (started.root / "version-task.txt").exists()


def test_verify_reports_a_version_on_probation_and_a_refused_package(target, started, tmp_path):
    place(started, failing_application(started).package())
    release = tmp_path / "release"
    kill(started, start_held_until(started, release))
    r = run_tool(target, "verify", "--root", started.root)
    assert ("note    the installed version is on probation (starts begun: 1, of which 3 may be "
            "cut short): it is proven once its JVM has run for 60 s or ends with status 0, and "
            "put back if its starter fails first") in r.lines, r
    release.touch()
    assert started.run_launcher(console=False,
                                env={"FAKE_JVM_WAIT_FOR": target.native_path(release)}).status == 0
    r = run_tool(target, "verify", "--root", started.root)
    assert (f'FAILED  the pending upgrade applies: the launcher prints "{REFUSED}" and starts '
            "the installed version without the package") in r.lines, r


# ---- kills at random moments of a failing version's first start ----------

KILL_ROUNDS = {"host": 4, "windows": 2}


def many_files(version, count=300):
    for i in range(count):
        version.add(f"app/d{i % 20:02}/f{i:04}.txt", b"new %d\n" % i)
    return version


def test_killed_at_random_moments_of_the_probation_and_the_put_back_ends_in_the_old_version(
        target, tmp_path):
    def fresh(n):
        inst = Installation(target, tmp_path / f"r{n}" / "root").lay_out(password="B" * 50)
        assert inst.run_launcher(console=False).status == 0
        place(inst, many_files(failing_application(inst)).package())
        return inst

    timing = fresh("timing")
    before = snapshot(timing.root)
    started_at = time.monotonic()
    r = timing.run_launcher(console=False)
    window = time.monotonic() - started_at
    assert r.status == 0 and snapshot(timing.root) == before, r

    rng = random.Random(41)
    for n in range(KILL_ROUNDS[target.name]):
        inst = fresh(n)
        before = snapshot(inst.root)
        moments = sorted(rng.uniform(0, window) for _ in range(2))
        for moment in moments:
            running = target.start_on_console(inst.launcher, cwd=inst.root.parent,
                                              env=inst.env())
            time.sleep(moment)
            kill(inst, running)
        r = inst.run_launcher(console=False)
        what = f"round {n}, killed at {moments} of {window:.3f} s"
        assert r.status == 0, f"{what}: {r}"
        assert snapshot(inst.root) == before, what
        assert jvm_app(inst) == b"PK\x05\x06" + bytes(18), what


# ---- power cuts during the probation and the putting back -----------------
# On the lazy file system, whose death keeps only what was synced. The
# installation holds an older form of every file the package brings, so that
# the putting back renames each of them back.

CUT_FILES = 60
CUTS = {"host": 4, "windows": 2}


def older_files(inst, count=CUT_FILES):
    for i in range(count):
        path = inst.root / "app" / f"d{i % 20:02}" / f"f{i:04}.txt"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"old %d\n" % i)


def installation_on(target, root, package=None):
    """A started installation under `root` holding an older form of the
    files the packages bring, with `package` pending."""
    inst = Installation(target, root).lay_out(password="C" * 50)
    older_files(inst)
    assert inst.run_launcher(console=False).status == 0
    if package is not None:
        place(inst, package)
    return inst


def across_installations(tree):
    """A tree as it compares with another installation's: without the
    starter, which each installation has packaged with a salt of its own."""
    return {name: data for name, data in without_old_runtimes(tree).items()
            if not name.startswith(os.path.join("bin", "velmora"))}


def changes(journal):
    return [(int(n), op, path) for n, op, path in
            (line.split(" ", 2) for line in journal.read_text().splitlines())]


def after_the_task_file(journal):
    """The changes from the task file's deletion on: the probation, and a
    putting back."""
    listed = changes(journal)
    deleted = next(n for n, op, path in listed
                   if op == "unlink" and path == "/root/version-task.txt")
    return [n for n, _, _ in listed if n > deleted]


def put_back_renames(journal):
    """The renames of the putting back: each original out of the journal's
    folder (the journal's own renames left out)."""
    return [n for n, op, path in changes(journal) if op == "rename"
            and path.startswith("/root/version/setaside/") and not path.endswith("journal.new")]


@pytest.mark.parametrize("version, moments, ends", [
    (good_version, after_the_task_file, "new"),
    (failing_application, put_back_renames, "old"),
], ids=["good-version-during-probation", "failing-version-while-put-back"])
def test_a_power_cut_during_the_probation_or_the_put_back_ends_in_one_version(
        target, tmp_path, version, moments, ends):
    reason = unavailable()
    if reason:
        pytest.skip(reason)
    # One package for every installation: its starter is packaged for its
    # own archives and the installations' password.
    maker = installation_on(target, tmp_path / "maker" / "root")
    package = many_files(version(maker), CUT_FILES).package()
    # The old version stands as before the package; the new one as one
    # uninterrupted start leaves it.
    reference = installation_on(target, tmp_path / "reference" / "root", package)
    if ends == "new":
        assert reference.run_launcher(console=False).status == 0
    expected = across_installations(snapshot(reference.root))

    case = tmp_path / "journaled"
    installation_on(target, case / "disk" / "root", package)
    journal = tmp_path / "journal.txt"
    with LazyDisk(case / "disk", case / "mount", journal=journal):
        assert Installation(target, case / "mount" / "root").run_launcher(
            console=False).status == 0
    within = moments(journal)
    assert within, journal.read_text()[-2000:]

    rng = random.Random(43)
    cuts = {within[0], within[-1] + 1} | set(rng.sample(within, min(CUTS[target.name],
                                                                    len(within))))
    for n in sorted(cuts):
        case = tmp_path / f"cut{n}"
        installation_on(target, case / "disk" / "root", package)
        with LazyDisk(case / "disk", case / "mount", cut_after=n) as disk:
            disk.run_launcher(Installation(target, case / "mount" / "root"))
        what = f"power cut at change {n} of {within[0]} to {within[-1]}"
        restarted = Installation(target, case / "disk" / "root")
        r = restarted.run_launcher(console=False)
        assert r.status == 0, f"{what}: {r}"
        assert across_installations(snapshot(restarted.root)) == expected, what
        assert installed_app(restarted) == (b"fake-app version=2\n" if ends == "new"
                                            else b"PK\x05\x06" + bytes(18)), what


# ---- a kill at a chosen moment of the putting back ------------------------

PUTTING_BACK = b"\0putting back\0"


def test_killed_while_putting_back_the_next_start_finishes_it_in_the_old_version(
        target, tmp_path):
    inst = installation_on(target, tmp_path / "root")
    older_files(inst, 1000)
    place(inst, many_files(failing_application(inst), 1000).package())
    before = snapshot(inst.root)
    journal = inst.root / "version" / "setaside" / "journal"
    running = target.start_on_console(inst.launcher, cwd=inst.root.parent, env=inst.env())
    try:
        # The journal says so before the first file goes back.
        while running.p.poll() is None:
            try:
                if PUTTING_BACK in journal.read_bytes():
                    break
            except OSError:  # not there yet, or being replaced
                pass
        assert running.p.poll() is None, "the putting back ended before it was seen"
    finally:
        kill(inst, running)
    r = run_tool(target, "verify", "--root", inst.root)
    assert ("note    the putting back of a failed version was cut short: the next start "
            "finishes it before anything else") in r.lines, r
    r = inst.run_launcher(console=False)
    assert r.status == 0, r
    assert snapshot(inst.root) == before
    assert jvm_app(inst) == b"PK\x05\x06" + bytes(18)
