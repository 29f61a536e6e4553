"""verify as the operator's preflight: an installation broken one way per case,
the failure verify predicts, and the same text printed by a real start; and
the packages the tool refuses because every start after them would fail."""

import re
import shutil

import pytest

from install import Installation
from test_package_tool import (delivery, new_runtime, own_tool, password_file,
                               stage_starter)
from zips import BZIP2, Entry, unix_attributes, write_zip


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def run_own_tool(target, *args):
    return target.run(own_tool(target), args, console=False)


def verify(target, inst):
    return run_own_tool(target, "verify", "--root", inst.root)


def lines_of(r):
    return [line for line in r.stdout.split("\n") if line]


def failures(r):
    """The lines that tell a start that would stop; notes tell none."""
    return [line for line in lines_of(r) if not line.startswith(("ok      ", "note    "))]


def predicted_stop(line):
    """The fatal-stop line a FAILED finding says the start will print."""
    found = re.search(r'the start stops with "(err:  .*)"', line)
    assert found, line
    return found.group(1)


def refused_as_foreseen(inst, failed):
    """The launcher refuses the pending package in the words of verify's
    FAILED line, before writing, and the installed version starts."""
    check, finding = failed[len("FAILED  "):].split(": ", 1)
    check = check.removesuffix(" after the pending upgrade")
    started = inst.run_launcher(console=False)
    assert started.status == 0, started
    refusal = ("err:  failed to extract versionZip: the version after this package fails "
               f'"{check}": {finding}')
    assert refusal in started.lines, (refusal, started.stdout)
    assert (inst.root / "version-task.txt").exists()
    assert inst.jvm_record() is not None


def write_package(inst, name, entries, task=None):
    path = inst.root / "version" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    write_zip(path, entries)
    (inst.root / "version-task.txt").write_bytes(task if task is not None else name.encode())
    return path


# ---- one installation broken one way per case --------------------------------

def break_installation(target, inst, case):
    """Breaks `inst` one way; returns the program whose start shows it."""
    if case == "memory option":
        (inst.root / "config.yaml").write_text("Xmx: '2048m['\n")
        return "starter"
    if case == "log level":
        (inst.root / "config.yaml").write_text("logLevel: verbose\n")
        return "starter"
    if case == "new jar, no starter":
        write_package(inst, "u.zip", [Entry("target/velmora.jar", b"PK\x05\x06" + b"\1" * 18)])
        return "launcher"
    if case == "unextractable runtime":
        java = target.program("fake_jvm").read_bytes()
        write_zip(inst.root / "jre.zip", [
            Entry("bin/java.exe", java, attributes=unix_attributes(0o755)),
            Entry("lib/packed.bin", b"x" * 64, method=BZIP2)])
        inst.package(broken_runtime=True)
        return "starter"
    if case == "directory at a plugin":
        (inst.root / "plugin" / "upgrade").mkdir(parents=True)
        (inst.root / "plugin" / "upgrade" / "extra.jar").write_bytes(b"jar")
        (inst.root / "plugin" / "extra.jar").mkdir()
        return "starter"
    raise AssertionError(case)


@pytest.mark.parametrize("case, check", [
    ("memory option", "the settings in config.yaml load"),
    ("log level", "the settings in config.yaml load"),
    ("new jar, no starter", "target/velmora.jar matches the starter after the pending upgrade"),
    ("unextractable runtime", "jre.zip extracts"),
    ("directory at a plugin", "the plugin archives in plugin/upgrade can be promoted"),
])
def test_verify_predicts_the_stop_that_a_start_then_prints(target, inst, case, check):
    program = break_installation(target, inst, case)
    r = verify(target, inst)
    assert r.status == 1, r
    failed = [line for line in failures(r) if line.startswith("FAILED  ")]
    assert len(failed) == 1 and failed[0].startswith(f"FAILED  {check}: "), r.stdout
    stop = predicted_stop(failed[0])
    assert not (inst.root / "jre").exists(), "verify changed the installation"

    if program == "launcher":
        # Foreseen by the launcher too: the start it predicts never comes.
        refused_as_foreseen(inst, failed[0])
        return
    started = inst.run_starter(console=False)
    assert started.status == 2, started
    assert any(line.startswith(stop) for line in started.lines), (stop, started.stdout)
    assert inst.jvm_record() is None


JAR_CHECK = "target/velmora.jar matches the starter after the pending upgrade"


@pytest.mark.parametrize("last", ["the installed jar", "another jar"])
def test_of_several_entries_for_one_checked_file_the_last_is_judged(target, inst, last):
    """Each entry overwrites the one before it, so the start meets the last."""
    installed = (inst.root / "target" / "velmora.jar").read_bytes()
    other = b"PK\x05\x06" + b"\1" * 18
    jars = [other, installed] if last == "the installed jar" else [installed, other]
    write_package(inst, "u.zip", [Entry("target/velmora.jar", jar) for jar in jars])
    r = verify(target, inst)
    if last == "the installed jar":
        assert r.status == 0, r
        assert f"ok      {JAR_CHECK}" in lines_of(r), r.stdout
        started = inst.run_launcher(console=False)
        assert started.status == 0, started
        assert inst.jvm_record() is not None
        return
    assert r.status == 1, r
    failed = [line for line in failures(r) if line.startswith("FAILED  ")]
    assert len(failed) == 1 and failed[0].startswith(f"FAILED  {JAR_CHECK}: "), r.stdout
    refused_as_foreseen(inst, failed[0])


def refuse_pending_package(target, inst, case):
    """Places a pending package the launcher refuses one way; returns why."""
    if case == "escaping entry":
        write_package(inst, "u.zip", [Entry("a.txt", b"a"), Entry("../evil.txt", b"x")])
        return f"illegal file path: {target.native_path(inst.root.parent / 'evil.txt')}"
    if case == "bad crc in the package":
        write_package(inst, "u.zip", [Entry("docs/a.txt", b"a" * 100, crc=1)])
        return 'zip: checksum error in "docs/a.txt"'
    if case == "file over a folder":
        (inst.root / "webroot" / "d3").mkdir(parents=True)
        (inst.root / "webroot" / "d3" / "index.html").write_bytes(b"kept")
        write_package(inst, "u.zip", [Entry("a.txt", b"a"), Entry("webroot/d3", b"a file")])
        folder = target.native_path(inst.root / "webroot" / "d3")
        return f'name clash with the installation: "webroot/d3" would replace the folder {folder}'
    if case == "folder over a file":
        write_package(inst, "u.zip", [Entry("target/velmora.jar/new.txt", b"x")])
        jar = target.native_path(inst.root / "target" / "velmora.jar")
        return ('name clash with the installation: "target/velmora.jar/new.txt" needs a folder '
                f"where the file {jar} stands")
    if case == "names clash in the package":
        write_package(inst, "u.zip", [Entry("docs", b"a file"), Entry("docs/a.txt", b"a")])
        return 'name clash in the package: "docs/a.txt" needs a folder where "docs" is a file'
    if case == "cut short":
        path = write_package(inst, "u.zip", [Entry("docs/a.txt", b"a" * 100)])
        path.write_bytes(path.read_bytes()[:60])
        return f"open version{target.sep}u.zip: not a zip archive"
    raise AssertionError(case)


@pytest.mark.parametrize("case", ["escaping entry", "bad crc in the package",
                                  "file over a folder", "folder over a file",
                                  "names clash in the package", "cut short"])
def test_verify_predicts_the_refusal_of_a_pending_package_and_the_start_it_goes_on_to(
        target, inst, case):
    reason = refuse_pending_package(target, inst, case)
    r = verify(target, inst)
    assert r.status == 1, r
    (line,) = failures(r)
    refusal = f"err:  failed to extract versionZip: {reason}"
    assert line == (f'FAILED  the pending upgrade applies: the launcher prints "{refusal}" '
                    "and starts the installed version without the package"), r.stdout
    assert not (inst.root / "jre").exists(), "verify changed the installation"

    started = inst.run_launcher(console=False)
    assert started.status == 0, started
    assert refusal in started.lines, started.stdout
    assert (inst.root / "version-task.txt").exists()
    assert not (inst.root / "a.txt").exists() and not (inst.root / "docs" / "a.txt").exists()
    assert inst.jvm_record() is not None


def test_a_task_file_with_a_line_break_is_predicted_to_leave_the_package_unapplied(target, inst):
    write_package(inst, "u.zip", [Entry("docs/new.txt", b"new")], task=b"u.zip\r\n")
    r = verify(target, inst)
    assert r.status == 1, r
    (line,) = failures(r)
    assert line.startswith("FAILED  the pending upgrade applies: the launcher looks for "), line
    assert 'prints "versionZip not found" and starts without it' in line
    assert "the task file holds a line break" in line

    started = inst.run_launcher(console=False)
    assert started.status == 0, started
    assert "versionZip not found" in started.lines
    assert not (inst.root / "docs" / "new.txt").exists()


def test_a_pending_package_that_applies_is_ok_and_checked_as_it_will_stand(target, inst,
                                                                           tmp_path):
    d = delivery(tmp_path, runtime=lambda p: new_runtime(target, p))
    out = tmp_path / "velmora-1.1.0.zip"
    made = run_own_tool(target, "version-package", "--from", d, "--output", out,
                        "--starter", stage_starter(target, inst),
                        "--password-file", password_file(inst))
    assert made.status == 0, made
    (inst.root / "version").mkdir()
    shutil.copy2(out, inst.root / "version" / out.name)
    (inst.root / "version-task.txt").write_bytes(out.name.encode())

    r = verify(target, inst)
    assert r.status == 0, r
    assert failures(r) == [], r.stdout
    assert f"ok      the starter bin/{inst.starter.name} is packaged after the pending upgrade" \
        in lines_of(r)
    assert (inst.root / "version-task.txt").exists()
    assert inst.run_launcher(console=False).status == 0


# ---- memory sizes the JVM refuses ---------------------------------------------

@pytest.mark.parametrize("settings, finding, argument", [
    ("Xmx: 12q\n", 'the JVM reads Xmx as a size: Xmx "12q" is no size the JVM reads; it will '
                   'say "Invalid maximum heap size: -Xmx12q"', "-Xmx12q"),
    ("Xss: ''\n", 'the JVM reads Xss as a size: Xss "" is no size the JVM reads; it will say '
                  '"Invalid thread stack size: -Xss"', "-Xss"),
    ("Xms: 4G\nXmx: 1g\n", 'Xms does not exceed Xmx: Xms 4G exceeds Xmx 1g; the JVM will say '
                           '"Initial heap size set to a larger value than the maximum heap size"',
     "-Xms4G"),
])
def test_a_size_the_jvm_refuses_fails_verify_and_the_starter_passes_it_on(target, inst,
                                                                         settings, finding,
                                                                         argument):
    (inst.root / "config.yaml").write_text(settings)
    r = verify(target, inst)
    assert r.status == 1, r
    (line,) = failures(r)
    assert line.startswith("FAILED  " + finding), line
    assert line.endswith('so the start stops with "err:  exit status 1"'), line

    # The stand-in JVM takes what the real one refuses: the starter's own
    # rule lets the size through.
    started = inst.run_starter(console=False)
    assert started.status == 0, started
    assert argument in inst.jvm_record()["args"]


@pytest.mark.parametrize("size", ["0", "256k", "256K", "2048m", "2G", "1t", "1T", "64"])
def test_sizes_the_jvm_reads_pass(target, inst, size):
    (inst.root / "config.yaml").write_text(f"Xss: '{size}'\n")
    r = verify(target, inst)
    assert r.status == 0, r


# Just outside each range of the character rule: '/' and ':' beside the
# digits, '@' and '[' beside the upper case, the backquote and '{' beside the
# lower case.
@pytest.mark.parametrize("c", ["/", ":", "@", "[", "`", "{"])
def test_verify_refuses_the_characters_just_outside_the_rule_as_the_starter_does(target, inst,
                                                                                 c):
    (inst.root / "config.yaml").write_text(f"Xmn: '12{c}8m'\n")
    r = verify(target, inst)
    assert r.status == 1, r
    (failed, skipped) = failures(r)
    assert failed == ('FAILED  the settings in config.yaml load: the start stops with '
                      '"err:  invalid Xmn parameter"')
    assert skipped.startswith("skipped the JVM reads the memory sizes")


# ---- packages every start after which would fail --------------------------------

@pytest.mark.parametrize("name", ["Target/velmora.jar", "JRE.zip"])
def test_a_checked_file_in_another_letter_case_needs_a_starter(target, tmp_path, name):
    d = delivery(tmp_path, jar=False)
    (d / name).parent.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(b"PK\x05\x06" + b"\0" * 18)
    out = tmp_path / "out.zip"
    r = run_own_tool(target, "version-package", "--from", d, "--output", out)
    assert r.status == 1, r
    assert f"the package delivers {name} but no starter packaged for them" in r.stderr
    assert not out.exists()


def test_a_windows_starter_is_packaged_for_a_jar_named_in_another_case(target, inst, tmp_path):
    if target.name != "windows":
        pytest.skip("the host stand-in's names keep their letter case")
    d = delivery(tmp_path, jar=False)
    (d / "Target").mkdir()
    new_jar = b"PK\x05\x06" + b"\2" * 18
    (d / "Target" / "velmora.jar").write_bytes(new_jar)
    (d / "target").rmdir()
    out = tmp_path / "u.zip"
    r = run_own_tool(target,
        "version-package", "--from", d, "--output", out, "--starter",
        stage_starter(target, inst), "--password-file", password_file(inst),
        "--runtime-archive", inst.root / "jre.zip")
    assert r.status == 0, r
    started = inst.apply_package(out)
    assert started.status == 0, started
    assert (inst.root / "target" / "velmora.jar").read_bytes() == new_jar


@pytest.mark.parametrize("name, reason", [
    ("docs/a:b.txt", "Windows keeps no file of this name"),
    ("aux.txt", "Windows keeps no file of this name"),
    ("docs/notes.", "Windows keeps no file of this name"),
])
def test_names_the_launcher_refuses_on_windows_are_refused(target, tmp_path, name, reason):
    d = delivery(tmp_path, jar=False)
    (d / name).write_text("x")
    out = tmp_path / "out.zip"
    r = run_own_tool(target, "version-package", "--from", d, "--output", out)
    assert r.status == 1, r
    assert not out.exists()
    if target.name == "windows":
        # Windows itself cannot take such a file as a plain one from the
        # directory, so the tool stops at it there already.
        assert "is neither a file nor a directory" in r.stderr
        return
    assert f"{name}: {reason}" in r.stderr
    assert 'the launcher refuses it with "illegal file path" at every start' in r.stderr


def test_a_posix_starter_takes_windows_reserved_names(target, inst, tmp_path):
    if target.name != "host":
        pytest.skip("only the host stand-in's installation takes such names")
    d = delivery(tmp_path, jar=False)
    (d / "aux.txt").write_text("x")
    out = tmp_path / "out.zip"
    r = run_own_tool(target, "version-package", "--from", d, "--output", out,
                     "--starter", stage_starter(target, inst),
                     "--password-file", password_file(inst),
                     "--app-archive", inst.root / "target" / "velmora.jar",
                     "--runtime-archive", inst.root / "jre.zip")
    assert r.status == 0, r


def broken_runtime(target, path, case):
    java = target.program("fake_jvm").read_bytes()
    bad = {"unsupported method": [Entry("lib/a.bin", b"a" * 64, method=BZIP2)],
           "encrypted": [Entry("lib/a.bin", b"a" * 64, encrypted=True)],
           "bad crc": [Entry("lib/a.bin", b"a" * 64, crc=1)],
           # Each start would stop at "mkdir ../jre/lib: Not a directory".
           "a file and a folder of one name": [Entry("lib", b"a file"),
                                               Entry("lib/modules", b"below it")]}[case]
    write_zip(path, [Entry("bin/java.exe", java, attributes=unix_attributes(0o755))] + bad)


BROKEN_RUNTIMES = [
    ("unsupported method", 'zip: unsupported compression method in "lib/a.bin"'),
    ("encrypted", 'zip: unsupported encryption in "lib/a.bin"'),
    ("bad crc", 'zip: checksum error in "lib/a.bin"'),
    ("a file and a folder of one name",
     'name clash in the package: "lib/modules" needs a folder where "lib" is a file'),
]


@pytest.mark.parametrize("case, reason", BROKEN_RUNTIMES)
def test_a_runtime_the_extraction_stops_at_is_refused_by_every_command(target, inst, tmp_path,
                                                                       case, reason):
    stop = 'every start would stop in the runtime step with "err:  failed to extract JRE: '
    runtime = tmp_path / "jre.zip"
    broken_runtime(target, runtime, case)
    packaged = tmp_path / "packaged"
    r = run_own_tool(target,
        "--starter", stage_starter(target, inst), "--output", packaged,
        "--password-file", password_file(inst), "--app-archive", inst.root / "target" /
        "velmora.jar", "--runtime-archive", runtime)
    assert r.status == 1, r
    assert stop + reason in r.stderr
    assert not packaged.exists()

    d = delivery(tmp_path, jar=False)
    shutil.copy2(runtime, d / "jre.zip")
    out = tmp_path / "out.zip"
    r = run_own_tool(target,
        "version-package", "--from", d, "--output", out, "--starter",
        stage_starter(target, inst), "--password-file", password_file(inst),
        "--app-archive", inst.root / "target" / "velmora.jar")
    assert r.status == 1, r
    assert stop + reason in r.stderr
    assert not out.exists()

    shutil.copy2(runtime, inst.root / "jre.zip")
    inst.package(broken_runtime=True)
    r = verify(target, inst)
    assert r.status == 1, r
    assert ('FAILED  jre.zip extracts: the start stops with "err:  failed to extract JRE: '
            + reason + '"') in lines_of(r)


# ---- the tool's own face -----------------------------------------------------

HELP_WIDTH = 80


@pytest.mark.parametrize("args, status", [(["--help"], 0), (["-h"], 0), ([], 2)])
def test_help_lists_the_four_commands_with_their_options(target, args, status):
    r = run_own_tool(target, *args)
    assert r.status == status, r
    text = r.stdout if status == 0 else r.stderr
    lines = text.split("\n")
    assert [line for line in lines if len(line) > HELP_WIDTH] == []
    commands = lines[lines.index("commands:") + 1:]
    assert [line.split()[0] for line in commands if re.match(r"  \S", line)] == [
        "package", "version-package", "keygen", "verify"]
    assert "       velmora-package verify --root INSTALLATION [--password-file FILE]" in lines


@pytest.mark.parametrize("command, usage", [
    ("package", "usage: velmora-package [package] --starter IN"),
    ("version-package", "usage: velmora-package version-package --from DIR"),
    ("keygen", "usage: velmora-package keygen --private-key FILE --public-key FILE"),
    ("verify", "usage: velmora-package verify --root INSTALLATION"),
])
def test_a_commands_help_shows_its_usage(target, command, usage):
    r = run_own_tool(target, command, "--help")
    assert r.status == 0, r
    assert r.stdout.startswith(usage)
    assert [line for line in r.stdout.split("\n") if len(line) > HELP_WIDTH] == []


def listed_options(help_text):
    """The options of a command's help, each on a line of its own with what it
    does: {"--root": "INSTALLATION", "--nested-runtime": ""}."""
    options = help_text.split("\noptions:\n")[1]
    rows = [re.fullmatch(r"  (--[a-z-]+)( [A-Z][A-Za-z_.]*)?  +\S.*", line)
            for line in options.split("\n") if re.match(r"  \S", line)]
    assert None not in rows, options
    return {row[1]: (row[2] or "").strip() for row in rows}


@pytest.mark.parametrize("command", ["package", "version-package", "keygen", "verify"])
def test_a_commands_help_lists_every_option_its_usage_names_and_it_takes(target, command):
    r = run_own_tool(target, command, "--help")
    assert r.status == 0, r
    listed = listed_options(r.stdout)
    usage = run_own_tool(target, command, "--no-such-option").stderr
    assert "velmora-package: unknown option: --no-such-option" in usage
    assert sorted(listed) == sorted(set(re.findall(r"--[a-z-]+", usage.split("usage: ")[1])))
    for option, value in listed.items():
        r = run_own_tool(target, command, option)
        assert r.status == 2, r
        assert "unknown option" not in r.stderr
        if value:
            assert f"velmora-package: missing value for {option}" in r.stderr
