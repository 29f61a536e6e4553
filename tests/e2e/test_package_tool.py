"""The vendor's tool: version packages that cannot leave an installation
unable to start, verify for the operator, and the java.exe the packaging
digests being the one the extraction writes."""

import os
import shutil
import stat
import subprocess
import zipfile
from pathlib import Path

import pytest

from harness import Run
from install import Installation, new_password, write_runtime_zip
from lazydisk import LazyDisk, unavailable
from zips import Entry, unix_attributes, write_zip

NEW_JAR = b"PK\x05\x06" + b"\0" * 16 + b"\x07\0" + b"v1.1.0\n"


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def own_tool(target):
    """The tool as built for the target: under Wine on windows."""
    return target.stage / "tools" / ("velmora-package" + target.exe)


def run_own_tool(target, *args):
    return target.run(own_tool(target), args, console=False)


def run_tool(target, *args):
    """The host's tool, which packages for either target."""
    p = subprocess.run([str(target.package_tool), *map(str, args)], capture_output=True)
    return Run(p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"),
               p.returncode)


def password_file(inst):
    path = inst.root.parent / "vendor-password.txt"
    path.write_text(inst.password + "\n")
    return path


def new_runtime(target, path):
    return write_runtime_zip(path, target.program("fake_jvm"), [("lib/release.txt", b"1.1.0")])


def delivery(tmp_path, jar=True, runtime=None):
    """A new build laid out as the installation root."""
    d = tmp_path / "delivery"
    (d / "target").mkdir(parents=True)
    if jar:
        (d / "target" / "velmora.jar").write_bytes(NEW_JAR)
    if runtime is not None:
        runtime(d / "jre.zip")
    (d / "docs").mkdir()
    (d / "docs" / "CHANGES.txt").write_text("1.1.0\n")
    return d


def test_a_package_with_a_new_jar_and_runtime_and_its_starter_starts_the_new_jar(
        target, inst, tmp_path):
    d = delivery(tmp_path, runtime=lambda p: new_runtime(target, p))
    out = tmp_path / "velmora-1.1.0.zip"
    r = run_own_tool(target, "version-package", "--from", d, "--output", out,
                     "--starter", target.stage / "bin" / inst.starter.name,
                     "--password-file", password_file(inst))
    assert r.status == 0, r
    assert r.stdout.strip() == "velmora-1.1.0.zip"

    started = inst.apply_package(out)
    assert started.status == 0, started
    assert "extract versionZip success, remove version-task.txt" in started.lines
    assert (inst.root / "target" / "velmora.jar").read_bytes() == NEW_JAR
    assert (inst.root / "jre" / "lib" / "release.txt").read_bytes() == b"1.1.0"
    record = inst.jvm_record()
    assert record is not None
    assert record["args"][-2:] == ["-jar", f"..{target.sep}target{target.sep}velmora.jar"]
    assert record["stdin"].endswith(inst.password.encode() + b"\r\n")


def test_the_same_directory_without_a_starter_is_refused_naming_it(target, inst, tmp_path):
    d = delivery(tmp_path, runtime=lambda p: new_runtime(target, p))
    out = tmp_path / "velmora-1.1.0.zip"
    r = run_own_tool(target, "version-package", "--from", d, "--output", out)
    assert r.status == 1, r
    assert "target/velmora.jar and jre.zip but no starter packaged for them" in r.stderr
    assert "bin/velmora.exe is missing" in r.stderr
    assert not out.exists()


def stage_starter(target, inst):
    return target.stage / "bin" / inst.starter.name


def deliver_starter(target, inst, d, packaged_for_jar):
    """bin/velmora[.exe] in the delivery, packaged for `packaged_for_jar` and
    the installed runtime."""
    (d / "bin").mkdir(exist_ok=True)
    r = run_tool(target, "--starter", stage_starter(target, inst),
                 "--output", d / "bin" / inst.starter.name,
                 "--password-file", password_file(inst), "--app-archive", packaged_for_jar,
                 "--runtime-archive", inst.root / "jre.zip")
    assert r.status == 0, r


def refusal_case(target, inst, tmp_path, case):
    """The delivery and the tool's arguments for one case of refusal."""
    d = delivery(tmp_path)
    with_starter = ["--starter", stage_starter(target, inst), "--password-file",
                    password_file(inst)]
    if case == "jar, no starter":
        return d, []
    if case == "runtime, no starter":
        (d / "target" / "velmora.jar").unlink()
        new_runtime(target, d / "jre.zip")
        return d, []
    if case in ("launcher.exe", "Launcher.EXE", "launcher"):
        (d / case).write_bytes(b"MZ")
        return d, with_starter + ["--runtime-archive", inst.root / "jre.zip"]
    if case == "delivered starter for the old jar":
        deliver_starter(target, inst, d, inst.root / "target" / "velmora.jar")
        return d, ["--runtime-archive", inst.root / "jre.zip"]
    if case == "delivered starter not packaged":
        (d / "bin").mkdir()
        shutil.copy2(stage_starter(target, inst), d / "bin" / inst.starter.name)
        return d, ["--runtime-archive", inst.root / "jre.zip"]
    if case == "installed runtime not named":
        return d, with_starter
    if case == "runtime without java.exe":
        write_zip(d / "jre.zip", [Entry("jdk/bin/java.exe", b"MZ")])
        return d, with_starter
    if case == "a link":
        (d / "docs" / "link").symlink_to("CHANGES.txt")
        return d, with_starter + ["--runtime-archive", inst.root / "jre.zip"]
    raise AssertionError(case)


@pytest.mark.parametrize("case, message", [
    ("jar, no starter", "delivers target/velmora.jar but no starter packaged for them"),
    ("runtime, no starter", "delivers jre.zip but no starter packaged for them"),
    ("launcher.exe", "launcher.exe: the launcher never replaces itself"),
    ("Launcher.EXE", "Launcher.EXE: the launcher never replaces itself"),
    ("launcher", "launcher: the launcher never replaces itself"),
    ("delivered starter for the old jar", "is packaged for other files than"),
    ("delivered starter not packaged", "not packaged for an application archive"),
    ("installed runtime not named", "name the installed one with --runtime-archive"),
    ("runtime without java.exe", "lands on jre/bin/java.exe"),
    ("a link", "docs/link is a symbolic link"),
])
def test_a_package_that_would_break_the_installation_is_refused(target, inst, tmp_path, case,
                                                                 message):
    d, args = refusal_case(target, inst, tmp_path, case)
    out = tmp_path / "out.zip"
    r = run_tool(target, "version-package", "--from", d, "--output", out, *args)
    assert r.status == 1, r
    assert message in r.stderr
    assert r.stdout == ""
    assert not out.exists() and not list(tmp_path.glob("out.zip*"))


@pytest.mark.parametrize("args", [
    [], ["--from"], ["--from", "d"], ["--output", "x.zip"], ["--from", "d", "--output", "x.zip",
                                                            "--starter", "s"],
    ["--from", "d", "--output", "x.zip", "--password-file", "p"],
    ["--from", "d", "--from", "d", "--output", "x.zip"], ["--from", "d", "--output", "x", "-v"],
])
def test_version_package_usage_errors_end_with_status_2(target, args):
    r = run_tool(target, "version-package", *args)
    assert r.status == 2, r
    assert "usage: velmora-package version-package --from DIR" in r.stderr


def test_a_delivered_starter_packaged_for_the_delivery_is_taken_as_it_is(target, inst, tmp_path):
    d = delivery(tmp_path)
    deliver_starter(target, inst, d, d / "target" / "velmora.jar")
    out = tmp_path / "velmora-1.1.0.zip"
    r = run_tool(target, "version-package", "--from", d, "--output", out,
                 "--runtime-archive", inst.root / "jre.zip")
    assert r.status == 0, r
    with zipfile.ZipFile(out) as z:
        starter = z.read("bin/" + inst.starter.name)
    assert starter == (d / "bin" / inst.starter.name).read_bytes()
    started = inst.apply_package(out)
    assert started.status == 0, started
    assert inst.jvm_record() is not None


def test_a_package_of_plugins_and_documents_needs_no_starter(target, inst, tmp_path):
    d = delivery(tmp_path, jar=False)
    (d / "plugin" / "upgrade").mkdir(parents=True)
    (d / "plugin" / "upgrade" / "extra.jar").write_bytes(b"PK\x05\x06" + b"\0" * 18)
    out = tmp_path / "plugins.zip"
    r = run_tool(target, "version-package", "--from", d, "--output", out)
    assert r.status == 0, r
    with zipfile.ZipFile(out) as z:
        assert z.namelist() == ["docs/", "docs/CHANGES.txt", "plugin/", "plugin/upgrade/",
                                "plugin/upgrade/extra.jar", "target/"]


def write_with_own_tool(target, inst, tmp_path, what, out):
    if what == "starter":
        return run_own_tool(target, "--starter", stage_starter(target, inst), "--output", out,
                            "--password-file", password_file(inst),
                            "--app-archive", inst.root / "target" / "velmora.jar",
                            "--runtime-archive", inst.root / "jre.zip")
    return run_own_tool(target, "version-package", "--from", delivery(tmp_path, jar=False),
                        "--output", out)


@pytest.mark.parametrize("what", ["starter", "version package"])
def test_what_the_tool_wrote_outlives_a_power_cut_once_it_has_ended(target, inst, tmp_path, what):
    """A build script takes the tool's end for the file being on the disk,
    and a power cut must never leave a file of the right name holding
    nothing or a part of it."""
    reason = unavailable()
    if reason:
        pytest.skip(reason)
    name = inst.starter.name if what == "starter" else "velmora-1.1.0.zip"
    earlier = b"an earlier build"
    disk = tmp_path / "disk"
    (disk / "out").mkdir(parents=True)
    (disk / "out" / name).write_bytes(earlier)
    out = tmp_path / "mount" / "out" / name
    with LazyDisk(disk, tmp_path / "mount"):
        r = write_with_own_tool(target, inst, tmp_path, what, out)
        written = out.read_bytes()
    assert r.status == 0, r
    assert written != earlier
    kept = (disk / "out" / name).read_bytes()
    if target.name == "host":
        assert kept == written, f"{len(kept)} of {len(written)} bytes kept"
        assert sorted(os.listdir(disk / "out")) == [name]
    else:
        # Windows syncs no directory, and Wine's renames wait for the next
        # file's sync, which the tool never makes: the earlier build may stay.
        assert kept in (earlier, written), f"{len(kept)} of {len(written)} bytes kept"


def entry_facts(path):
    with zipfile.ZipFile(path) as z:
        return [(i.filename, i.date_time, i.create_system, stat.S_IMODE(i.external_attr >> 16),
                 stat.S_ISDIR(i.external_attr >> 16)) for i in z.infolist()]


def test_two_runs_give_identical_bytes_whatever_the_files_times_and_modes(target, inst,
                                                                          tmp_path):
    d = delivery(tmp_path, runtime=lambda p: new_runtime(target, p))
    (d / "docs" / "a-b").mkdir()
    (d / "docs" / "read-only.txt").write_text("r")
    (d / "tools.sh").write_text("#!/bin/sh\n")
    args = ["--starter", stage_starter(target, inst), "--password-file", password_file(inst)]
    first, second = tmp_path / "first.zip", tmp_path / "second.zip"
    assert run_tool(target, "version-package", "--from", d, "--output", first, *args).status == 0

    for path in d.rglob("*"):
        os.utime(path, (1_000_000_000, 1_000_000_000))
    os.chmod(d / "docs" / "read-only.txt", 0o444)
    os.chmod(d / "tools.sh", 0o600)
    r = run_tool(target, "version-package", "--from", d, "--output", second, *args)
    assert r.status == 0, r
    assert first.read_bytes() == second.read_bytes()

    starter = "bin/" + inst.starter.name
    when = (1980, 1, 1, 0, 0, 0)
    assert entry_facts(first) == [
        ("bin/", when, 3, 0o755, True), (starter, when, 3, 0o755, False),
        ("docs/", when, 3, 0o755, True), ("docs/CHANGES.txt", when, 3, 0o644, False),
        ("docs/a-b/", when, 3, 0o755, True), ("docs/read-only.txt", when, 3, 0o644, False),
        ("jre.zip", when, 3, 0o644, False), ("target/", when, 3, 0o755, True),
        ("target/velmora.jar", when, 3, 0o644, False), ("tools.sh", when, 3, 0o755, False)]


def verify_lines(r):
    return [line for line in r.stdout.split("\n") if line]


BEFORE_THE_STARTER = [
    "ok      the pending upgrade applies (none pending)",
    "ok      the settings in config.yaml load (none yet: the start creates it empty)",
    "ok      the JVM reads Xss as a size",
    "ok      the JVM reads Xms as a size",
    "ok      the JVM reads Xmx as a size",
    "ok      the JVM reads Xmn as a size",
    "ok      Xms does not exceed Xmx"]
PLUGINS_PROMOTE = ("ok      the plugin archives in plugin/upgrade can be promoted "
                   "(the start promotes nothing)")


def unsigned_notes(target):
    """verify's last lines, on the unsigned executables of a test installation."""
    if target.name == "windows":
        return ["note    launcher.exe is not signed", "note    bin/velmora.exe is not signed"]
    return [f"note    {name} is no Windows executable: nothing to sign"
            for name in ("launcher", "bin/velmora")]


def no_update_key_note(inst):
    return (f"note    the starter bin/{inst.starter.name} trusts no update key: the launcher "
            "applies any package, signed or not")


def test_verify_passes_on_a_fresh_installation(target, inst):
    pw = password_file(inst)
    r = run_own_tool(target, "verify", "--root", inst.root, "--password-file", pw)
    assert r.status == 0, r
    assert verify_lines(r) == BEFORE_THE_STARTER + [
        f"ok      the starter bin/{inst.starter.name} is packaged",
        "ok      target/velmora.jar matches the starter",
        "ok      jre.zip matches the starter",
        "ok      jre.zip extracts",
        "ok      java.exe in jre.zip matches the starter (entry bin/java.exe)",
        PLUGINS_PROMOTE,
        f"ok      the sealed password equals the one in {target.native_path(pw)}",
        no_update_key_note(inst), *unsigned_notes(target)]


def flip_a_byte(path):
    data = bytearray(path.read_bytes())
    data[len(data) // 2] ^= 0x01
    path.write_bytes(bytes(data))


JAR_CHECK = "target/velmora.jar matches the starter"
RUNTIME_CHECK = "jre.zip matches the starter"
JAVA_CHECK = "java.exe in jre.zip matches the starter (entry bin/java.exe)"


@pytest.mark.parametrize("damage, failed", [
    ("one byte of velmora.jar", [JAR_CHECK + ": found SHA-256 "]),
    ("jre.zip replaced", [RUNTIME_CHECK + ": found SHA-256 "]),
    ("java.exe replaced", [RUNTIME_CHECK + ": found ", JAVA_CHECK + ": found SHA-256 "]),
    ("velmora.jar missing", [JAR_CHECK + ": "]),
    ("other password", ["the sealed password equals the one in "]),
])
def test_verify_fails_naming_the_check(target, inst, damage, failed):
    pw = password_file(inst)
    if damage == "one byte of velmora.jar":
        flip_a_byte(inst.root / "target" / "velmora.jar")
    elif damage == "jre.zip replaced":
        new_runtime(target, inst.root / "jre.zip")
    elif damage == "java.exe replaced":
        write_runtime_zip(inst.root / "jre.zip", target.program("console_probe"))
    elif damage == "velmora.jar missing":
        (inst.root / "target" / "velmora.jar").unlink()
    else:
        pw.write_text(new_password())
    r = run_tool(target, "verify", "--root", inst.root, "--password-file", pw)
    assert r.status == 1, r
    lines = verify_lines(r)
    assert lines[-2:] == unsigned_notes(target)
    assert len(lines) == len(BEFORE_THE_STARTER) + 10
    failures = [line for line in lines if not line.startswith(("ok      ", "note    "))]
    assert len(failures) == len(failed), r.stdout
    for line, start in zip(failures, failed):
        assert line.startswith("FAILED  " + start), r.stdout


def test_verify_of_an_unpackaged_starter_skips_the_rest(target, inst):
    shutil.copy2(stage_starter(target, inst), inst.starter)
    r = run_tool(target, "verify", "--root", inst.root)
    assert r.status == 1, r
    assert verify_lines(r) == BEFORE_THE_STARTER + [
        f"FAILED  the starter bin/{inst.starter.name} is packaged: "
        "this starter is not packaged for an application archive",
        "skipped target/velmora.jar matches the starter: no packaging to compare with",
        "skipped jre.zip matches the starter: no packaging to compare with",
        "skipped java.exe in jre.zip matches the starter: no packaging to compare with",
        PLUGINS_PROMOTE, no_update_key_note(inst), *unsigned_notes(target)]


@pytest.mark.parametrize("args", [[], ["--root"], ["--root", "/nonexistent/velmora"],
                                  ["--root", ".", "--verbose"]])
def test_verify_usage_errors_end_with_status_2(target, args):
    r = run_tool(target, "verify", *args)
    assert r.status == 2, r
    assert "usage: velmora-package verify --root INSTALLATION" in r.stderr
    assert r.stdout == ""


def runtime_with(target, names, last_data_extra=b""):
    """Stand-in JVMs stored under `names`, in order; the last one's data
    gets `last_data_extra` appended (a program still runs with bytes after
    its image), so a digest of any other entry would not match."""
    java = target.program("fake_jvm").read_bytes()
    entries = [Entry(name, java, attributes=unix_attributes(0o755)) for name in names]
    entries[-1].data = java + last_data_extra
    return entries


@pytest.mark.parametrize("names, targets", [
    (["./bin/java.exe"], ("host", "windows")),
    (["bin\\java.exe"], ("host", "windows")),
    (["lib/../bin/./java.exe"], ("host", "windows")),
    (["bin/java.exe", "./bin/java.exe"], ("host", "windows")),
    (["bin/java.exe", "bin\\java.exe"], ("host", "windows")),
    (["BIN/Java.exe"], ("windows",)),
    (["bin/java.exe", "bin/JAVA.EXE"], ("windows",)),
], ids=lambda v: repr(v) if isinstance(v, list) else "")
def test_runtimes_storing_java_exe_otherwise_package_and_start(target, inst, names, targets):
    if target.name not in targets:
        pytest.skip("letter case counts on the host stand-in's file system")
    write_zip(inst.root / "jre.zip", runtime_with(target, names, b"\0the last one"))
    inst.package()
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    assert inst.jvm_record() is not None


# A folder entry on java.exe is a file and a folder of one name: the
# extraction would stop at whichever of them comes second, or pass one over.
def test_a_directory_entry_on_java_exe_clashes_with_it(target, inst, tmp_path):
    entries = runtime_with(target, ["bin/java.exe"])
    entries.append(Entry("bin/java.exe/", attributes=unix_attributes(stat.S_IFDIR | 0o755)))
    write_zip(inst.root / "jre.zip", entries)
    out = tmp_path / "packaged"
    r = run_own_tool(target, "--starter", stage_starter(target, inst), "--output", out,
                     "--password-file", password_file(inst),
                     "--app-archive", inst.root / "target" / "velmora.jar",
                     "--runtime-archive", inst.root / "jre.zip")
    assert r.status == 1, r
    assert ('failed to extract JRE: name clash in the package: "bin/java.exe/" needs a folder '
            'where "bin/java.exe" is a file') in r.stderr
    assert not out.exists()


@pytest.mark.parametrize("names", [["jdk/bin/java.exe"], ["BIN/Java.exe"]],
                         ids=["nested", "other case"])
def test_a_runtime_without_java_exe_where_extracted_is_refused_unless_nested(
        target, inst, tmp_path, names):
    if names == ["BIN/Java.exe"] and target.name == "windows":
        pytest.skip("the same file for a windows starter")
    write_zip(inst.root / "jre.zip", runtime_with(target, names))
    out = tmp_path / "packaged"
    args = ["--starter", stage_starter(target, inst), "--output", out,
            "--password-file", password_file(inst),
            "--app-archive", inst.root / "target" / "velmora.jar",
            "--runtime-archive", inst.root / "jre.zip"]
    refused = run_own_tool(target, *args)
    assert refused.status == 1, refused
    assert "lands on jre/bin/java.exe" in refused.stderr
    assert "--nested-runtime" in refused.stderr
    assert not out.exists()

    nested = run_tool(target, *args, "--nested-runtime")
    assert nested.status == 0, nested
    assert "warning: " in nested.stderr and "will refuse to start" in nested.stderr
    assert out.exists()


def test_a_runtime_with_java_exe_outside_the_runtime_is_refused_for_the_extractions_stop(
        target, inst, tmp_path):
    write_zip(inst.root / "jre.zip", runtime_with(target, ["../bin/java.exe"]))
    out = tmp_path / "packaged"
    args = ["--starter", stage_starter(target, inst), "--output", out,
            "--password-file", password_file(inst),
            "--app-archive", inst.root / "target" / "velmora.jar",
            "--runtime-archive", inst.root / "jre.zip"]
    for extra in ([], ["--nested-runtime"]):
        refused = run_own_tool(target, *args, *extra)
        assert refused.status == 1, refused
        assert ('every start would stop in the runtime step with "err:  failed to extract JRE: '
                "illegal file path: ") in refused.stderr
        assert not out.exists()


def test_the_plain_form_leaves_the_installations_state_out_with_a_warning(target, inst, tmp_path):
    d = delivery(tmp_path, jar=False)
    (d / "Config.YAML").write_text("Xmx: 64m\n")
    (d / "velmora.lock").write_bytes(b"")
    (d / "VERSION-task.txt").write_text("velmora-1.0.0.zip")
    (d / "version").mkdir()
    (d / "version" / "velmora-1.0.0.zip").write_bytes(b"PK\x05\x06" + b"\0" * 18)
    (d / "jre" / "bin").mkdir(parents=True)
    (d / "jre" / "bin" / "java.exe").write_bytes(b"MZ")
    (d / "log").mkdir()
    (d / "log" / "service.log").write_text("started\n")
    (d / "velmora.db").write_bytes(b"db")
    (d / "velmora.old-jre" / "1" / "bin").mkdir(parents=True)
    (d / "velmora.old-jre" / "1" / "bin" / "java.exe").write_bytes(b"MZ")
    # Below the top, the same names are the release's own.
    (d / "docs" / "config.yaml").write_text("example: yes\n")
    out = tmp_path / "docs.zip"
    r = run_own_tool(target, "version-package", "--from", d, "--output", out)
    assert r.status == 0, r
    assert r.stdout.strip() == "docs.zip"
    with zipfile.ZipFile(out) as z:
        assert z.namelist() == ["docs/", "docs/CHANGES.txt", "docs/config.yaml", "target/"]
    warnings = [line.removeprefix("velmora-package: warning: ") for line in r.stderr.splitlines()]
    state = ": the installation's own state, which no version package replaces"
    assert warnings == [f"left out {name}{state}" for name in (
        "Config.YAML", "VERSION-task.txt", "jre", "log", "velmora.db", "velmora.lock",
        "velmora.old-jre", "version")]
    started = inst.apply_package(out)
    assert started.status == 0, started
    assert not (inst.root / "log").exists()
    assert "64m" not in (inst.root / "config.yaml").read_text()


def test_a_delivery_of_state_alone_holds_nothing_to_deliver(target, tmp_path):
    d = tmp_path / "delivery"
    d.mkdir()
    (d / "config.yaml").write_text("Xmx: 64m\n")
    r = run_tool(target, "version-package", "--from", d, "--output", tmp_path / "x.zip")
    assert r.status != 0, r
    assert f"{d} holds nothing to deliver" in r.stderr
    assert not (tmp_path / "x.zip").exists()
