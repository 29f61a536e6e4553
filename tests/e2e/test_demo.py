"""The demo installation with a real JVM: the starter's argument vector must be
one a JVM accepts, its key material must open the encrypted application, and
the vendor's version package must bring the next release of it."""

import shutil
import subprocess
import sys
from pathlib import Path
from types import SimpleNamespace

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

import demo_java  # noqa: E402
import demo_layout  # noqa: E402
import demo_runtime  # noqa: E402

# What the JVM reports as its input arguments: "-server" picks the VM and is
# not listed, and "-jar" with the archive is the launcher's business.
JVM_OPTIONS = [
    "-Xss256k", "-Xms128m", "-Xmx2048m", "-Xmn128m", "-DrestartExecutable=../launcher.exe",
    "-Dloader.debug=false", "-Dplugin.path=../plugin", "-Dplugin.upgrade-path=../plugin/upgrade",
    "-Dversion.path=../version", "-Dbin.path=../bin", "-Dtarget.path=../target",
    "-Djre-zip.file=../jre.zip", "-Dversion-task.file=../version-task.txt", "-Dlog.level=info",
    "-Dadmin-port=8088", "-DiotdbEnabled=false", "-DmqttEnabled=false", "-Dfile.encoding=utf-8",
    "-DsqliteDb=../velmora.db", "-DdslFile=../edge.dsl.groovy",
    "-DemulatorLayoutFile=../emulator-layout.json", "-Dwebroot=../webroot", "-Dlog.path=../log",
    "-Ddisable-string-0-termination=true", "-Dgroovy.parameters=true",
    "-Dspring.classformat.ignore=true", "-XX:+DisableAttachMechanism",
    "--add-opens=java.base/jdk.internal.loader=ALL-UNNAMED",
    "--add-opens=java.base/java.lang=ALL-UNNAMED", "--add-opens=java.base/java.net=ALL-UNNAMED",
]

SETTINGS = ["Xss=256k", "Xms=128m", "Xmx=2048m", "Xmn=128m", "logLevel=info", "adminPort=8088",
            "iotdbEnabled=false", "mqttEnabled=false"]

PLUGINS = ["plugin: demo-metrics.jar (metrics 1.0.0)"]
PLUGINS_AFTER_UPGRADE = PLUGINS + ["plugin: demo-reports.jar (reports 1.1.0)"]

KEY_MATERIAL_ACCEPTED = ("loader: key material accepted: AES/CBC/PKCS5Padding, 128-bit key, "
                         "128-bit iv")
WRONG_PASSWORD = "wrong password: the key material does not open this application"
ALTERED = "the sealed application is damaged: its integrity check failed"
NOT_SEALED = "the sealed application is damaged: not a sealed application"


def properties_expected():
    """Every -D option as the application reads it back."""
    return ["property: " + o[2:] for o in JVM_OPTIONS if o.startswith("-D")]


@pytest.fixture(scope="session")
def demo(target, tmp_path_factory):
    """The Java parts and the runtime, made once: jlink is the slow step.
    Every test here needs them, so this is also where windows is skipped."""
    if target.name != "host":
        pytest.skip("no Java runtime for Windows here: the windows demo runs the stand-in JVM")
    work = tmp_path_factory.mktemp("demo")
    password_file = work / "password"
    password = demo_layout.write_password(password_file)
    parts = demo_java.compile_parts(work / "java", demo_layout.RELEASE)
    sealed = work / "app.enc"
    demo_java.seal_application(parts, password_file, sealed)
    velmora_jar = work / "velmora.jar"
    demo_java.loader_jar(parts, sealed, velmora_jar)
    upgrade_jar = demo_layout.release_jar(work / "java-upgrade", demo_layout.UPGRADE_RELEASE,
                                          password_file)
    runtime = demo_runtime.jlink_runtime(work / "runtime")
    jre_zip = demo_runtime.zip_runtime(runtime, work / "jre.zip")
    keys = demo_layout.signing_keys(work, target.package_tool)
    return SimpleNamespace(work=work, password=password, password_file=password_file, keys=keys,
                           parts=parts, sealed=sealed, velmora_jar=velmora_jar,
                           upgrade_jar=upgrade_jar, java=runtime / "bin" / "java",
                           jre_zip=jre_zip)


def lay_out(target, demo, root, velmora_jar=None):
    return demo_layout.lay_out(root, target.stage, target.package_tool,
                               velmora_jar or demo.velmora_jar, demo.jre_zip, demo.password_file,
                               demo.keys)


@pytest.fixture
def install(target, demo, tmp_path):
    return lay_out(target, demo, tmp_path / "install")


def run_launcher(target, install):
    return target.run(install / "launcher", cwd=install.parent, console=False)


def deliver_upgrade(target, demo, install, vendor):
    """The vendor makes the version package for this installation; the
    service downloads it into `version` and names it in the task file."""
    package = demo_layout.upgrade_package(vendor, target.stage, target.package_tool,
                                          demo.upgrade_jar, demo.password_file,
                                          install / "jre.zip", demo.keys)
    shutil.copyfile(package, install / "version" / package.name)
    (install / "version-task.txt").write_bytes(package.name.encode())
    return package


def verify(target, demo, install):
    p = subprocess.run([str(target.package_tool), "verify", "--root", str(install),
                        "--password-file", str(demo.password_file)], capture_output=True,
                       text=True)
    return p.returncode, p.stdout.splitlines()


def application_output(run):
    """The lines from the loader's first to the end of standard output."""
    lines = run.lines
    return lines[lines.index(KEY_MATERIAL_ACCEPTED):]


def test_the_real_jvm_takes_the_vector_and_opens_the_application(target, install):
    r = run_launcher(target, install)
    assert r.status == 0, r
    out = application_output(r)
    assert out[1].startswith("loader: application verified and decrypted: ")
    assert out[1].endswith(" main class velmora.demo.app.Main")
    assert out[2] == f"demo service: started in {install / 'bin'}"
    assert [line for line in out if line.startswith("jvm option: ")] == [
        "jvm option: " + o for o in JVM_OPTIONS]
    assert [line for line in out if line.startswith("property: ")] == properties_expected()
    assert [line for line in out if line.startswith("setting: ")] == [
        "setting: " + s for s in SETTINGS]
    assert [line for line in out if line.startswith("package: ")] == [
        f"package: java.base/{p} open" for p in ("jdk.internal.loader", "java.lang", "java.net")]
    assert [line for line in out if line.startswith("plugin: ")] == PLUGINS
    assert out[-3:] == ["version: velmora demo 1.0.0", "demo service: done", ""]


def test_the_installation_holds_neither_the_password_nor_the_plain_application(
        target, demo, install, tmp_path):
    deliver_upgrade(target, demo, install, tmp_path / "vendor")
    secrets = [demo.password.encode(), b"velmora/demo/app/"]
    for path in (p for p in install.rglob("*") if p.is_file()):
        data = path.read_bytes()
        assert not [s for s in secrets if s in data], path


def test_the_vendors_version_package_brings_the_next_release(target, demo, install, tmp_path):
    first = run_launcher(target, install)
    assert first.status == 0, first
    assert "version-task.txt not exist, skip" in first.lines
    assert application_output(first)[-3:] == ["version: velmora demo 1.0.0",
                                              "demo service: done", ""]

    deliver_upgrade(target, demo, install, tmp_path / "vendor")
    second = run_launcher(target, install)
    assert second.status == 0, second
    assert "extract versionZip success, remove version-task.txt" in second.lines
    assert [line for line in second.lines if line.startswith("renamed: ")] == [
        "renamed: ../plugin/upgrade/demo-reports.jar -> ../plugin/demo-reports.jar"]
    out = application_output(second)
    assert [line for line in out if line.startswith("plugin: ")] == PLUGINS_AFTER_UPGRADE
    assert out[-3:] == ["version: velmora demo 1.1.0", "demo service: done", ""]
    assert not (install / "version-task.txt").exists()
    assert (install / "target" / "velmora.jar").read_bytes() == demo.upgrade_jar.read_bytes()
    assert (install / "version" / "installed-release.txt").read_bytes() == b"1.1.0"

    third = run_launcher(target, install)
    assert third.status == 0, third
    assert "version-task.txt not exist, skip" in third.lines
    assert "removing existing JRE directory..." in third.lines
    assert not [line for line in third.lines if line.startswith("renamed: ")]
    assert third.lines[-3:] == ["version: velmora demo 1.1.0", "demo service: done", ""]


def test_verify_holds_before_and_after_the_upgrade(target, demo, install, tmp_path):
    for upgraded in (False, True):
        if upgraded:
            deliver_upgrade(target, demo, install, tmp_path / "vendor")
            assert run_launcher(target, install).status == 0
        status, lines = verify(target, demo, install)
        assert status == 0, lines
        # Notes (unsigned executables) tell no stop.
        assert lines and all(line.startswith(("ok      ", "note    ")) for line in lines), lines
        for check in ("target/velmora.jar matches the starter", "jre.zip matches the starter",
                      "java.exe in jre.zip matches the starter",
                      "the sealed password equals the one in"):
            assert any(check in line for line in lines), (check, lines)


@pytest.mark.parametrize("damage, failed", [
    ("one byte of velmora.jar", ["target/velmora.jar matches the starter"]),
    ("jre.zip replaced", ["jre.zip matches the starter", "java.exe in jre.zip matches"]),
])
def test_verify_names_the_check_a_damaged_installation_fails(target, demo, install, damage,
                                                             failed):
    if damage == "one byte of velmora.jar":
        jar = install / "target" / "velmora.jar"
        jar.write_bytes(flipped(jar.read_bytes(), 100))
    else:
        demo_runtime.stand_in_runtime(target.program("fake_jvm"), install / "jre.zip")
    status, lines = verify(target, demo, install)
    assert status == 1, lines
    failures = [line for line in lines if not line.startswith(("ok      ", "note    "))]
    assert [f[:len("FAILED  ") + len(c)] for f, c in zip(failures, failed)] == [
        "FAILED  " + c for c in failed]
    assert len(failures) == len(failed), lines
    r = run_launcher(target, install)
    assert r.status == 2
    assert "failed the integrity check" in r.lines[-3]


def expect_loader_failure(run, status, message):
    """The JVM's message on standard error, then the starter's fatal stop for
    the JVM's status and the launcher's for the starter's."""
    assert run.status == 2, run
    assert f"velmora loader: {message}" in run.stderr
    assert run.lines[-3:] == [f"err:  exit status {status}", "err:  exit status 2", ""]
    assert "demo service: started" not in run.stdout


def test_a_starter_packaged_with_another_password_is_refused(target, demo, install, tmp_path):
    other = tmp_path / "other-password"
    demo_layout.write_password(other)
    demo_layout.package_starter(target.package_tool, target.stage / "bin" / "velmora",
                                install / "bin" / "velmora", other,
                                install / "target" / "velmora.jar", install / "jre.zip",
                                demo.keys[1])
    expect_loader_failure(run_launcher(target, install), 4, WRONG_PASSWORD)


def flipped(data, offset):
    damaged = bytearray(data)
    damaged[offset] ^= 0x01
    return bytes(damaged)


def test_a_tampered_application_is_refused(target, demo, tmp_path):
    # Altering velmora.jar alone trips the starter's own digest check, so the
    # starter is packaged for the altered archive to let the loader see it.
    sealed = demo.sealed.read_bytes()
    tampered = tmp_path / "app.enc"
    tampered.write_bytes(flipped(sealed, len(sealed) // 2))
    jar = tmp_path / "velmora.jar"
    demo_java.loader_jar(demo.parts, tampered, jar)
    install = lay_out(target, demo, tmp_path / "install", jar)
    expect_loader_failure(run_launcher(target, install), 5, ALTERED)


def key_material(password, lines=None):
    fields = lines if lines is not None else ["AES/CBC/PKCS5Padding", "128", "128", password]
    return "".join(f + "\r\n" for f in fields).encode()


def run_jar(target, demo, jar, stdin_bytes):
    return target.run(demo.java, ["-jar", jar], cwd=jar.parent, console=False,
                      stdin_bytes=stdin_bytes)


@pytest.mark.parametrize("make_input, reason", [
    (lambda pw: key_material(pw, ["AES/CBC/PKCS5Padding", "128", "128"]),
     "expected 4 lines ended by CR LF, found 3"),
    (lambda pw: key_material(pw, ["128", "128", pw]), "expected 4 lines ended by CR LF, found 3"),
    (lambda pw: key_material(pw)[:-2], "expected 4 lines ended by CR LF, found 3"),
    (lambda pw: key_material(pw).replace(b"\r\n", b"\n"),
     "expected 4 lines ended by CR LF, found 0"),
    (lambda pw: b"", "expected 4 lines ended by CR LF, found 0"),
    (lambda pw: key_material(pw) + b"\r\n", "unexpected input after the fourth line"),
    (lambda pw: key_material(pw, ["AES/ECB/PKCS5Padding", "128", "128", pw]),
     'unsupported transformation "AES/ECB/PKCS5Padding" (expected "AES/CBC/PKCS5Padding")'),
    (lambda pw: key_material(pw, ["AES/CBC/PKCS5Padding", "256", "128", pw]),
     'unsupported key size "256" (expected "128")'),
    (lambda pw: key_material(pw, ["AES/CBC/PKCS5Padding", "128", "96", pw]),
     'unsupported iv size "96" (expected "128")'),
    (lambda pw: key_material(pw[:-1]),
     "the password is not 50 characters of letters, digits, '+', '=' and '_'"),
], ids=["password missing", "transformation missing", "no final CR LF", "LF line ends", "empty",
        "extra line", "transformation", "key size", "iv size", "short password"])
def test_key_material_that_is_not_four_exact_lines_is_refused(target, demo, make_input, reason):
    r = run_jar(target, demo, demo.velmora_jar, make_input(demo.password))
    assert r.status == 3, r
    assert r.stderr == f"velmora loader: key material rejected: {reason}\n"
    assert r.stdout == ""


def test_the_exact_key_material_opens_the_application_directly(target, demo):
    r = run_jar(target, demo, demo.velmora_jar, key_material(demo.password))
    assert r.status == 0, r
    assert r.stdout.startswith(KEY_MATERIAL_ACCEPTED + "\n")
    assert r.stdout.endswith("demo service: done\n")


# Offsets into the sealed form: marker 0-7, salt 8-23, password check 24-39.
@pytest.mark.parametrize("damage, status, message", [
    (lambda s: flipped(s, 10), 4, WRONG_PASSWORD),
    (lambda s: flipped(s, 30), 4, WRONG_PASSWORD),
    (lambda s: flipped(s, len(s) - 1), 5, ALTERED),
    (lambda s: s[:-16], 5, ALTERED),
    (lambda s: s[:50], 5, NOT_SEALED),
    (lambda s: flipped(s, 0), 5, NOT_SEALED),
], ids=["salt", "password check", "mac", "truncated", "too short", "marker"])
def test_every_damage_to_the_sealed_application_is_caught(target, demo, tmp_path, damage, status,
                                                          message):
    sealed = tmp_path / "app.enc"
    sealed.write_bytes(damage(demo.sealed.read_bytes()))
    jar = tmp_path / "velmora.jar"
    demo_java.loader_jar(demo.parts, sealed, jar)
    r = run_jar(target, demo, jar, key_material(demo.password))
    assert r.status == status, r
    assert r.stderr == f"velmora loader: {message}\n"
    assert "demo service" not in r.stdout
