"""Signed executables: a starter is packaged first and signed afterwards,
the signed starter still starts with every check, and verify says whether
each executable is signed and whether its signature still covers it. The
executables are signed here with a throwaway certificate."""

import shutil
import subprocess
from pathlib import Path

import pytest

from install import Installation
from test_package_tool import (NEW_JAR, delivery, deliver_starter, password_file,
                               run_own_tool, run_tool, stage_starter)

SIGNED = "{} is signed and the signature covers it"
HOST_CHAIN = " (its certificate chain is not checked on this system)"
CHANGED = (": the file changed after it was signed "
           "(its Authenticode digest is not the signed one)")
REFUSAL = (" is signed already, and packaging it would break its signature: package the built "
           "starter first and sign the packaged one afterwards")


@pytest.fixture(scope="module")
def signer(tmp_path_factory):
    """A self-signed code-signing certificate and its key, made for this run."""
    if shutil.which("osslsigncode") is None or shutil.which("openssl") is None:
        pytest.skip("needs Debian's openssl and osslsigncode (scripts/install-packages.sh)")
    d = tmp_path_factory.mktemp("signer")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Velmora test vendor", "-addext", "extendedKeyUsage=codeSigning",
                    "-keyout", d / "key.pem", "-out", d / "cert.pem"],
                   check=True, capture_output=True)
    return d


def sign(signer, path):
    """Signs `path` in place as a vendor's release step does."""
    path = Path(path)
    signed = path.with_name(path.name + ".signed")
    subprocess.run(["osslsigncode", "sign", "-certs", signer / "cert.pem",
                    "-key", signer / "key.pem", "-h", "sha256", "-n", "Velmora",
                    "-in", path, "-out", signed], check=True, capture_output=True)
    signed.replace(path)
    return path


def change_a_byte_of_the_dos_stub(path):
    """One byte the program never runs: the file still starts, but it is no
    longer the file that was signed."""
    data = bytearray(path.read_bytes())
    data[0x60] ^= 0x01
    path.write_bytes(bytes(data))


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


@pytest.fixture
def windows(target):
    if target.name != "windows":
        pytest.skip("signs Windows executables: the windows target's")


def lines_of(r):
    return [line for line in r.stdout.split("\n") if line]


TOOLS = {"host tool": run_tool, "own tool": run_own_tool}


def test_the_host_stand_ins_are_noted_as_nothing_to_sign(target, inst):
    if target.name != "host":
        pytest.skip("the host stand-ins are the host target's")
    r = run_own_tool(target, "verify", "--root", inst.root)
    assert r.status == 0, r
    assert lines_of(r)[-2:] == ["note    launcher is no Windows executable: nothing to sign",
                                "note    bin/velmora is no Windows executable: nothing to sign"]


def test_a_packaged_starter_signed_afterwards_starts_with_every_check(target, windows, signer,
                                                                      inst):
    sign(signer, inst.starter)
    sign(signer, inst.launcher)
    for exe in (inst.starter, inst.launcher):
        checked = subprocess.run(["osslsigncode", "verify", "-in", exe,
                                  "-CAfile", signer / "cert.pem"], capture_output=True)
        assert checked.returncode == 0, checked

    started = inst.run_launcher(console=False)
    assert started.status == 0, started
    record = inst.jvm_record()
    assert record is not None
    assert record["stdin"].endswith(inst.password.encode() + b"\r\n")


@pytest.mark.parametrize("tool", TOOLS)
def test_verify_reports_unsigned_signed_and_changed_executables(target, windows, signer, inst,
                                                                tool):
    verify = TOOLS[tool]
    r = verify(target, "verify", "--root", inst.root)
    assert r.status == 0, r
    assert lines_of(r)[-2:] == ["note    launcher.exe is not signed",
                                "note    bin/velmora.exe is not signed"]

    sign(signer, inst.launcher)
    sign(signer, inst.starter)
    r = verify(target, "verify", "--root", inst.root)
    assert r.status == 0, r
    signed = lines_of(r)[-2:]
    if tool == "host tool":
        assert signed == ["ok      " + SIGNED.format("launcher.exe") + HOST_CHAIN,
                          "ok      " + SIGNED.format("bin/velmora.exe") + HOST_CHAIN]
    else:
        # Windows follows the chain to a root it trusts, which this
        # throwaway certificate is not: the signature covers the file all
        # the same, and an untrusted signer is only noted. Wine trusts it.
        for line, name in zip(signed, ("launcher.exe", "bin/velmora.exe")):
            assert line in ("ok      " + SIGNED.format(name) + " (its certificate chain is trusted)",
                            "note    " + SIGNED.format(name) + ", but Windows does not trust "
                            "the signer: its root certificate is not trusted"), r.stdout

    change_a_byte_of_the_dos_stub(inst.starter)
    r = verify(target, "verify", "--root", inst.root)
    assert r.status == 1, r
    assert [line for line in lines_of(r) if not line.startswith(("ok ", "note "))] == \
        ["FAILED  " + SIGNED.format("bin/velmora.exe") + CHANGED], r.stdout


@pytest.mark.parametrize("tool", TOOLS)
def test_both_forms_refuse_a_starter_signed_before_packaging(target, windows, signer, inst,
                                                             tmp_path, tool):
    run = TOOLS[tool]
    signed = tmp_path / ("signed-" + inst.starter.name)
    sign(signer, shutil.copy2(stage_starter(target, inst), signed))
    native = target.native_path(signed) if tool == "own tool" else str(signed)
    plain = run(target, "--starter", signed, "--output", tmp_path / "out.exe",
                "--password-file", password_file(inst),
                "--app-archive", inst.root / "target" / "velmora.jar",
                "--runtime-archive", inst.root / "jre.zip")
    assert plain.status == 1, plain
    assert plain.stderr == f"velmora-package: the starter {native}{REFUSAL}\n"
    assert not (tmp_path / "out.exe").exists()

    d = delivery(tmp_path)
    out = tmp_path / "velmora-1.1.0.zip"
    upgrade = run(target, "version-package", "--from", d, "--output", out, "--starter", signed,
                  "--password-file", password_file(inst),
                  "--runtime-archive", inst.root / "jre.zip")
    assert upgrade.status == 1, upgrade
    assert upgrade.stderr == f"velmora-package: the starter {native}{REFUSAL}\n"
    assert not out.exists()


@pytest.mark.parametrize("tool", TOOLS)
def test_a_delivered_starter_packaged_then_signed_is_shipped_and_starts(target, windows, signer,
                                                                        inst, tmp_path, tool):
    d = delivery(tmp_path)
    deliver_starter(target, inst, d, d / "target" / "velmora.jar")
    sign(signer, d / "bin" / inst.starter.name)
    out = tmp_path / "velmora-1.1.0.zip"
    r = TOOLS[tool](target, "version-package", "--from", d, "--output", out,
                    "--runtime-archive", inst.root / "jre.zip")
    assert r.status == 0, r

    started = inst.apply_package(out)
    assert started.status == 0, started
    assert (inst.root / "target" / "velmora.jar").read_bytes() == NEW_JAR
    assert inst.starter.read_bytes() == (d / "bin" / inst.starter.name).read_bytes()
    assert inst.jvm_record() is not None
