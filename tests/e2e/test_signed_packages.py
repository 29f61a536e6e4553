"""Signed version packages through the real launcher: an installation whose
starter trusts an update key applies only packages signed with that key, for
a newer release, each entry as it was signed; everything else is refused
before the first write and the installed version starts. The keys are made
with the tool's keygen for this run."""

import re
import shutil
import stat
import subprocess
import zipfile

import pytest

from install import Installation
from test_bad_packages import snapshot
from test_package_tool import password_file, run_own_tool, run_tool, stage_starter

SIGNATURE = "version-package.sig"
RELEASE_FILE = ("version", "installed-release.txt")
CHANGED = "the package changed after it was signed: "


@pytest.fixture(scope="module")
def keys(target, tmp_path_factory):
    """Two vendors' key pairs, a and b: each a (private, public) pair of files."""
    d = tmp_path_factory.mktemp("keys")
    made = {}
    for name in ("a", "b"):
        private, public = d / f"{name}.pem", d / f"{name}.pub"
        r = run_tool(target, "keygen", "--private-key", private, "--public-key", public)
        assert r.status == 0, r
        made[name] = (private, public)
    return made


def trusting(target, inst, public):
    """The installation's starter packaged again, trusting `public`."""
    r = run_tool(target, "--starter", stage_starter(target, inst), "--output", inst.starter,
                 "--password-file", password_file(inst),
                 "--app-archive", inst.root / "target" / "velmora.jar",
                 "--runtime-archive", inst.root / "jre.zip", "--update-key", public)
    assert r.status == 0, r


def release_dir(tmp_path, release):
    """What a release delivers: files of its own, none the starter checks."""
    d = tmp_path / f"delivery-{release}"
    (d / "app").mkdir(parents=True)
    (d / "app" / "piece.txt").write_text(f"piece of {release}\n")
    (d / "docs").mkdir()
    (d / "docs" / "CHANGES.txt").write_text(f"{release}\n")
    return d


def package(target, tmp_path, release, key=None, extra=()):
    """The package of `release`, signed with `key` (a key pair) when given."""
    out = tmp_path / f"velmora-{release}{'-signed' if key else ''}.zip"
    signing = ["--signing-key", key[0], "--release", release] if key else []
    r = run_tool(target, "version-package", "--from", release_dir(tmp_path, release),
                 "--output", out, *signing, *extra)
    assert r.status == 0, r
    return out


def rewritten(path, change):
    """The package rewritten entry by entry, `change` deciding each entry's
    data (None: left out) and adding entries of its own; every CRC-32 is the
    new data's."""
    entries = []
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            data = change(info.filename, z.read(info))
            if data is not None:
                entries.append((info, data))
    entries += change.added if hasattr(change, "added") else []
    out = path.with_name("changed-" + path.name)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries:
            z.writestr(info, data)
    return out


def changed_bytes(name, data):
    return b"piece of someone else\n" if name == "app/piece.txt" else data


def taken_out(name, data):
    return None if name == "docs/CHANGES.txt" else data


def added(name, data):
    return data


extra = zipfile.ZipInfo("app/extra.txt")
extra.create_system = 3
extra.external_attr = (stat.S_IFREG | 0o644) << 16
added.added = [(extra, b"not signed\n")]


@pytest.fixture
def at_1_1(target, keys, tmp_path):
    """An installation trusting key a that has applied release 1.1.0."""
    inst = Installation(target, tmp_path / "root").lay_out()
    trusting(target, inst, keys["a"][1])
    r = inst.apply_package(package(target, tmp_path, "1.1.0", keys["a"]))
    assert r.status == 0, r
    assert "extract versionZip success, remove version-task.txt" in r.lines
    assert inst.root.joinpath(*RELEASE_FILE).read_bytes() == b"1.1.0"
    return inst


def refused_unchanged(target, inst, package_path, reason):
    """Offers the package; asserts the refusal's line, an unchanged tree, the
    task file kept and the installed version started."""
    (inst.root / "version").mkdir(exist_ok=True)
    placed = inst.root / "version" / package_path.name
    placed.write_bytes(package_path.read_bytes())
    (inst.root / "version-task.txt").write_bytes(package_path.name.encode())
    before = snapshot(inst.root)
    r = inst.run_launcher(console=False)
    assert r.status == 0, r
    at = r.lines.index(f"extracting versionZip to {target.native_path(inst.root)}")
    assert r.lines[at + 1:at + 3] == [f"err:  failed to extract versionZip: {reason}",
                                     "disableQuickEdit"]
    assert snapshot(inst.root) == before
    assert inst.jvm_record() is not None


CASES = {
    "unsigned": (lambda t, k, p: package(t, p, "1.2.0"),
                 "the package is not signed, and this installation applies only packages "
                 "signed with its update key"),
    "another key": (lambda t, k, p: package(t, p, "1.2.0", k["b"]),
                    "the package is signed with another key than this installation's "
                    "update key"),
    "bytes changed, crc recomputed": (
        lambda t, k, p: rewritten(package(t, p, "1.2.0", k["a"]), changed_bytes),
        CHANGED + '"app/piece.txt" is not the entry that was signed'),
    "entry added": (lambda t, k, p: rewritten(package(t, p, "1.2.0", k["a"]), added),
                    CHANGED + '"app/extra.txt" was added'),
    "entry taken out": (lambda t, k, p: rewritten(package(t, p, "1.2.0", k["a"]), taken_out),
                        CHANGED + '"docs/CHANGES.txt" was taken out'),
    "older release": (lambda t, k, p: package(t, p, "1.0.0", k["a"]),
                      "the package's release 1.0.0 is not newer than the installed release "
                      "1.1.0"),
    "same release again": (lambda t, k, p: package(t, p / "again", "1.1.0", k["a"]),
                           "the package's release 1.1.0 is not newer than the installed "
                           "release 1.1.0"),
    "signed as another release": (
        lambda t, k, p: rewritten(package(t, p, "1.2.0", k["a"]), signature_of_1_0(t, k, p)),
        CHANGED + "its signature does not hold"),
}


def signature_of_1_0(target, keys, tmp_path):
    """A change that puts release 1.0.0's manifest under 1.2.0's signature."""
    with zipfile.ZipFile(package(target, tmp_path / "old", "1.0.0", keys["a"])) as z:
        old = z.read(SIGNATURE)

    def change(name, data):
        return data[:124] + old[124:] if name == SIGNATURE else data
    return change


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_a_package_the_trusted_key_did_not_sign_as_it_stands_is_refused(
        target, keys, at_1_1, tmp_path, case):
    make, reason = CASES[case]
    refused_unchanged(target, at_1_1, make(target, keys, tmp_path), reason)


def test_a_newer_release_signed_with_the_trusted_key_is_applied(target, keys, at_1_1, tmp_path):
    r = at_1_1.apply_package(package(target, tmp_path, "1.2.0", keys["a"]))
    assert r.status == 0, r
    assert "extract versionZip success, remove version-task.txt" in r.lines
    assert (at_1_1.root / "app" / "piece.txt").read_text() == "piece of 1.2.0\n"
    assert at_1_1.root.joinpath(*RELEASE_FILE).read_bytes() == b"1.2.0"
    assert not (at_1_1.root / SIGNATURE).exists()
    assert at_1_1.jvm_record() is not None


def test_a_package_cannot_set_the_installed_release(target, keys, at_1_1, tmp_path):
    d = release_dir(tmp_path, "1.2.0")
    (d / "version").mkdir()
    (d / "version" / "installed-release.txt").write_bytes(b"9.9.9")
    out = tmp_path / "sets-release.zip"
    r = run_tool(target, "version-package", "--from", d, "--output", out,
                 "--signing-key", keys["a"][0], "--release", "1.2.0")
    assert r.status == 0, r
    assert at_1_1.apply_package(out).status == 0
    assert at_1_1.root.joinpath(*RELEASE_FILE).read_bytes() == b"1.2.0"


def test_a_release_signed_with_a_may_hand_the_trust_over_to_b(target, keys, at_1_1, tmp_path):
    rotating = package(target, tmp_path, "1.2.0", keys["a"],
                       ["--starter", stage_starter(target, at_1_1),
                        "--password-file", password_file(at_1_1), "--update-key", keys["b"][1],
                        "--app-archive", at_1_1.root / "target" / "velmora.jar",
                        "--runtime-archive", at_1_1.root / "jre.zip"])
    r = at_1_1.apply_package(rotating)
    assert r.status == 0, r
    assert "extract versionZip success, remove version-task.txt" in r.lines
    assert at_1_1.jvm_record() is not None

    refused_unchanged(target, at_1_1, package(target, tmp_path / "again", "1.3.0", keys["a"]),
                      "the package is signed with another key than this installation's "
                      "update key")
    r = at_1_1.apply_package(package(target, tmp_path, "1.3.0", keys["b"]))
    assert r.status == 0, r
    assert (at_1_1.root / "docs" / "CHANGES.txt").read_text() == "1.3.0\n"
    assert at_1_1.root.joinpath(*RELEASE_FILE).read_bytes() == b"1.3.0"


def test_a_signed_package_whose_starter_trusts_no_key_is_not_made(target, keys, at_1_1, tmp_path):
    out = tmp_path / "drops-the-key.zip"
    r = run_tool(target, "version-package", "--from", release_dir(tmp_path, "1.2.0"),
                 "--output", out, "--starter", stage_starter(target, at_1_1),
                 "--password-file", password_file(at_1_1),
                 "--app-archive", at_1_1.root / "target" / "velmora.jar",
                 "--runtime-archive", at_1_1.root / "jre.zip",
                 "--signing-key", keys["a"][0], "--release", "1.2.0")
    assert r.status == 1, r
    assert (f"velmora-package: the package's starter bin/{at_1_1.starter.name} trusts no update "
            "key, so the installations it reaches would apply any package afterwards: package "
            "it with --update-key") in r.stderr
    assert not out.exists()


@pytest.mark.parametrize("signed", [False, True], ids=["unsigned", "signed"])
def test_an_installation_that_trusts_no_key_applies_any_package_as_before(
        target, keys, tmp_path, signed):
    inst = Installation(target, tmp_path / "root").lay_out()
    r = inst.apply_package(package(target, tmp_path, "1.2.0", keys["a"] if signed else None))
    assert r.status == 0, r
    assert "extract versionZip success, remove version-task.txt" in r.lines
    assert (inst.root / "app" / "piece.txt").read_text() == "piece of 1.2.0\n"
    assert not inst.root.joinpath(*RELEASE_FILE).exists()
    assert not (inst.root / SIGNATURE).exists()


def verify_lines(target, inst):
    r = run_tool(target, "verify", "--root", inst.root)
    return [line for line in r.stdout.split("\n") if line]


def pending(inst, package_path):
    (inst.root / "version" / package_path.name).write_bytes(package_path.read_bytes())
    (inst.root / "version-task.txt").write_bytes(package_path.name.encode())


def test_verify_judges_a_pending_package_in_the_launchers_words(target, keys, at_1_1, tmp_path):
    key_line = [line for line in verify_lines(target, at_1_1) if "update key" in line]
    assert len(key_line) == 1
    assert key_line[0].startswith(
        f"ok      the starter bin/{at_1_1.starter.name} trusts an update key (key id ")
    assert key_line[0].endswith("...; installed release 1.1.0)")

    pending(at_1_1, package(target, tmp_path, "1.2.0", keys["a"]))
    assert ("ok      the pending upgrade is signed with the trusted update key, for release "
            "1.2.0, newer than the installed 1.1.0") in verify_lines(target, at_1_1)

    pending(at_1_1, package(target, tmp_path / "old", "1.0.0", keys["a"]))
    assert ('FAILED  the pending upgrade applies: the launcher prints "err:  failed to extract '
            "versionZip: the package's release 1.0.0 is not newer than the installed release "
            '1.1.0" and starts the installed version without the package'
            ) in verify_lines(target, at_1_1)


def openssl(*args):
    if shutil.which("openssl") is None:
        pytest.skip("needs Debian's openssl (scripts/install-packages.sh)")
    return subprocess.run(["openssl", *map(str, args)], check=True, capture_output=True).stdout


def test_keys_of_the_tool_for_the_target_and_of_openssl_sign_what_the_launcher_applies(
        target, tmp_path):
    """keygen under the target's own crypto library, its files read by openssl, a
    key openssl made read by the tool: each signs a package the launcher applies."""
    private, public = tmp_path / "vendor.pem", tmp_path / "vendor.pub"
    r = run_own_tool(target, "keygen", "--private-key", private, "--public-key", public)
    assert r.status == 0, r
    assert re.fullmatch(r"key id [0-9a-f]{64}\n", r.stdout), r
    made = private.read_bytes()
    assert made.startswith(b"-----BEGIN PRIVATE KEY-----\n")
    assert made not in (r.stdout + r.stderr).encode()
    if target.name == "host":
        assert stat.S_IMODE(private.stat().st_mode) == 0o600
    again = run_own_tool(target, "keygen", "--private-key", private, "--public-key",
                         tmp_path / "other.pub")
    assert again.status == 1 and "exists already: keygen never replaces a key" in again.stderr
    assert private.read_bytes() == made and not (tmp_path / "other.pub").exists()

    assert openssl("pkey", "-in", private, "-pubout") == public.read_bytes()
    theirs = tmp_path / "openssl.pem"
    openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", theirs)
    openssl("pkey", "-in", theirs, "-pubout", "-out", tmp_path / "openssl.pub")

    for key in [(private, public), (theirs, tmp_path / "openssl.pub")]:
        root = tmp_path / key[0].stem
        inst = Installation(target, root / "root").lay_out()
        trusting(target, inst, key[1])
        out = root / "velmora-2.0.0.zip"
        r = run_own_tool(target, "version-package", "--from", release_dir(root, "2.0.0"),
                 "--output", out, "--signing-key", key[0], "--release", "2.0.0")
        assert r.status == 0, r
        assert r.stdout.split("\n")[-2:] == [out.name, ""]
        r = inst.apply_package(out)
        assert r.status == 0, r
        assert "extract versionZip success, remove version-task.txt" in r.lines
        assert inst.root.joinpath(*RELEASE_FILE).read_bytes() == b"2.0.0"


def test_two_signings_of_one_release_differ_only_in_the_signature(target, keys, tmp_path):
    first = package(target, tmp_path / "1", "1.2.0", keys["a"])
    second = package(target, tmp_path / "2", "1.2.0", keys["a"])
    with zipfile.ZipFile(first) as a, zipfile.ZipFile(second) as b:
        assert a.namelist() == b.namelist() and a.namelist()[-1] == SIGNATURE
        for name in a.namelist()[:-1]:
            assert a.read(name) == b.read(name)
        assert a.read(SIGNATURE)[124:] == b.read(SIGNATURE)[124:]
    unsigned = package(target, tmp_path / "3", "1.2.0").read_bytes()
    entries = unsigned[:unsigned.index(b"PK\x01\x02")]  # up to its central directory
    assert first.read_bytes().startswith(entries)
