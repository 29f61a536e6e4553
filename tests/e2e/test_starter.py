"""The service starter end to end, with the stand-in JVM."""

import shutil
import subprocess

import pytest

from install import Installation, new_password

VECTOR = [
    "-server", "-Xss256k", "-Xms128m", "-Xmx2048m", "-Xmn128m",
    r"-DrestartExecutable=..\launcher.exe", "-Dloader.debug=false", r"-Dplugin.path=..\plugin",
    r"-Dplugin.upgrade-path=..\plugin\upgrade", r"-Dversion.path=..\version",
    r"-Dbin.path=..\bin", r"-Dtarget.path=..\target", r"-Djre-zip.file=..\jre.zip",
    r"-Dversion-task.file=..\version-task.txt", "-Dlog.level=info", "-Dadmin-port=8088",
    "-DiotdbEnabled=false", "-DmqttEnabled=false", "-Dfile.encoding=utf-8",
    r"-DsqliteDb=..\velmora.db", r"-DdslFile=..\edge.dsl.groovy",
    r"-DemulatorLayoutFile=..\emulator-layout.json", r"-Dwebroot=..\webroot",
    r"-Dlog.path=..\log", "-Ddisable-string-0-termination=true", "-Dgroovy.parameters=true",
    "-Dspring.classformat.ignore=true", "-XX:+DisableAttachMechanism",
    "--add-opens", "java.base/jdk.internal.loader=ALL-UNNAMED",
    "--add-opens", "java.base/java.lang=ALL-UNNAMED",
    "--add-opens", "java.base/java.net=ALL-UNNAMED",
    "-jar", r"..\target\velmora.jar",
]


def native_vector(target):
    return [a.replace("\\", target.sep) for a in VECTOR]


def key_material(password):
    return b"AES/CBC/PKCS5Padding\r\n128\r\n128\r\n" + password.encode() + b"\r\n"


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def test_jvm_gets_the_vector_bin_as_working_directory_and_the_key_material(target, inst):
    r = inst.run_starter(console=False)
    assert r.status == 0, r
    rec = inst.jvm_record()
    assert rec["args"] == native_vector(target)
    assert rec["cwd"] == target.native_path(inst.root / "bin")
    assert rec["stdin"] == key_material(inst.password)
    # Nothing after the JVM's own output.
    assert r.lines[-2:] == ["fake jvm: 36 arguments, 84 bytes of input", ""]


def test_arguments_and_starting_directory_change_nothing(target, inst):
    r = inst.run_starter(["-agentlib:jdwp=x", "a b", "", "--help"], cwd=inst.root / "target",
                         console=False)
    assert r.status == 0, r
    assert inst.jvm_record()["args"] == native_vector(target)
    assert inst.jvm_record()["cwd"] == target.native_path(inst.root / "bin")


def jvm_statuses(target):
    return [(1, "exit status 1")] + ([(65535, "exit status 65535"), (65536, "exit status 0x10000")]
                                     if target.name == "windows" else [])


def test_jvm_failure_is_the_fatal_stop_with_its_status(target, inst):
    for status, text in jvm_statuses(target):
        r = inst.run_starter(exit_status=status, console=False)
        assert r.status == 2
        assert r.lines[-2:] == [f"err:  {text}", ""]
        assert text in r.stderr


def test_jvm_failure_waits_for_enter_on_a_console(inst):
    r = inst.run_starter(exit_status=1, typed=b"\n")
    assert (r.status, r.lines[-2]) == (2, "err:  exit status 1")


@pytest.mark.parametrize("damage, message", [
    ("tampered", "err:  application archive failed the integrity check"),
    ("missing", "err:  application archive not found: "),
    ("unpackaged", "err:  this starter is not packaged for an application archive"),
])
def test_protection_failures_stop_before_the_jvm(target, inst, damage, message):
    jar = inst.root / "target" / "velmora.jar"
    if damage == "tampered":
        jar.write_bytes(jar.read_bytes() + b"x")
    elif damage == "missing":
        jar.unlink()
    else:
        shutil.copy2(target.stage / "bin" / inst.starter.name, inst.starter)
    r = inst.run_starter(console=False)
    assert r.status == 2
    assert r.lines[-2].startswith(message), r.stdout
    assert "disableQuickEdit" not in r.lines
    assert inst.jvm_record() is None


@pytest.mark.parametrize("variable, value", [
    ("JAVA_TOOL_OPTIONS", "-Xmx1g -agentlib:jdwp=transport=dt_socket,server=y"),
    ("_JAVA_OPTIONS", "-Xrunjdwp:transport=dt_socket"),
])
def test_debugging_options_in_the_variables_are_withheld_from_the_jvm(inst, variable, value):
    r = inst.run_starter(env={variable: value, "FAKE_JVM_SHOW_ENV": variable}, console=False)
    assert r.status == 0, r
    assert f"fake jvm: env {variable} unset" in r.lines, r.stdout


def run_tool(target, tmp_path, password, app=None):
    pw = tmp_path / "pw.txt"
    pw.write_bytes(password)
    out = tmp_path / "packaged"
    root = tmp_path / "root"
    p = subprocess.run([str(target.package_tool), "--starter",
                        str(target.stage / "bin" / ("velmora" + target.exe)), "--output", str(out),
                        "--password-file", str(pw), "--app-archive",
                        str(app or root / "target" / "velmora.jar"),
                        "--runtime-archive", str(root / "jre.zip")], capture_output=True)
    return p, out


@pytest.mark.parametrize("password", [b"short", b"x" * 49 + b"-", b"a" * 51, b"a" * 49 + b" "])
def test_packaging_refuses_a_malformed_password_and_writes_nothing(target, inst, tmp_path,
                                                                    password):
    p, out = run_tool(target, tmp_path, password)
    assert p.returncode != 0
    assert b"50 characters" in p.stderr
    assert not out.exists() and not list(tmp_path.glob("packaged*"))


def test_packaging_refuses_an_unreadable_archive(target, inst, tmp_path):
    p, out = run_tool(target, tmp_path, new_password().encode(), app=tmp_path / "absent.jar")
    assert p.returncode != 0 and p.stderr
    assert not list(tmp_path.glob("packaged*"))


def test_password_is_not_in_the_clear_in_the_packaged_starter(target, inst, tmp_path):
    password = new_password()
    p, out = run_tool(target, tmp_path, password.encode() + b"\r\n")
    assert p.returncode == 0, p.stderr
    data = out.read_bytes()
    for start in range(0, 50 - 6, 6):
        assert password[start:start + 6].encode() not in data
