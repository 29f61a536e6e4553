"""version-package --base: from the new release's whole installation tree
and the previous release's, a package of only what changed, which turns an
installation of the previous release into the new one."""

import shutil
import subprocess
import zipfile
from pathlib import Path

import pytest

from harness import Run
from install import Installation, new_password, write_runtime_zip

NEW_JAR = b"PK\x05\x06" + b"\0" * 16 + b"\x07\0" + b"v1.1.0\n"

# What the programs make in an installation as it runs, apart from NEW.
RUN_TIME_PRODUCTS = {"jre", "config.yaml", "velmora.lock", "version", "version-task.txt", "log"}


def run_own_tool(target, *args):
    """The tool as built for the target: under Wine on windows. It deflates
    the whole new tree twice (the package and the full one it is measured
    against), the host's starter with its sanitizers among it: a busy
    machine needs more than a minute."""
    return target.run(target.stage / "tools" / ("velmora-package" + target.exe), args,
                      console=False, timeout=600)


def run_tool(target, *args):
    """The host's tool, which packages for either target."""
    p = subprocess.run([str(target.package_tool), *map(str, args)], capture_output=True,
                       timeout=600)
    return Run(p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"),
               p.returncode)


def old_release(target, tmp_path, password):
    """Release 1.0.0 as the vendor's build lays it out: the shipped
    programs, the archives, the starter packaged for them, documents."""
    release = Installation(target, tmp_path / "release-1.0.0").lay_out(password=password)
    (release.root / "docs").mkdir()
    (release.root / "docs" / "CHANGES.txt").write_text("1.0.0\n")
    (release.root / "docs" / "README.txt").write_text("read me\n")
    (release.root / "docs" / "old-notes.txt").write_text("only in 1.0.0\n")
    (release.root / "webroot" / "css").mkdir(parents=True)
    (release.root / "webroot" / "css" / "site.css").write_text("p {}\n")
    return release


def new_release(target, tmp_path, old, case):
    """Release 1.1.0: one changed file, one new file in a new directory, one
    file gone, and per case a new application or runtime archive."""
    release = Installation(target, tmp_path / "release-1.1.0")
    shutil.copytree(old.root, release.root)
    release.password = old.password
    (release.root / "docs" / "CHANGES.txt").write_text("1.0.0\n1.1.0\n")
    (release.root / "examples").mkdir()
    (release.root / "examples" / "hello.txt").write_text("hello\n")
    (release.root / "docs" / "old-notes.txt").unlink()
    if case in ("new jar", "new jar, starter bytes as before"):
        (release.root / "target" / "velmora.jar").write_bytes(NEW_JAR)
    if case == "new runtime":
        write_runtime_zip(release.root / "jre.zip", target.program("fake_jvm"),
                          [("lib/release.txt", b"1.1.0")])
    if case != "documents":
        release.package()
    if case == "new jar, starter bytes as before":
        # A previous release whose starter was already packaged for the new
        # archive: the bytes are the same, and it must come along all the same.
        shutil.copy2(release.starter, old.starter)
    return release


def tree(root, leave_out=frozenset()):
    """Every directory and file below `root` with its bytes, by '/' name."""
    found = {}
    for path in sorted(root.rglob("*")):
        name = path.relative_to(root).as_posix()
        if name.split("/")[0] in leave_out:
            continue
        found[name + "/" if path.is_dir() else name] = None if path.is_dir() else path.read_bytes()
    return found


def full_package_size(target, tmp_path, release):
    """The size of the plain form's package of the whole new tree, its
    launcher taken out (no package carries it), made by the same build of
    the tool: another build's deflate may choose other bytes."""
    whole = tmp_path / "whole"
    shutil.copytree(release.root, whole)
    (whole / release.launcher.name).unlink()
    out = tmp_path / "whole.zip"
    r = run_own_tool(target, "version-package", "--from", whole, "--output", out)
    assert r.status == 0, r
    return out.stat().st_size


@pytest.mark.parametrize("case, carried", [
    ("documents", {"docs/CHANGES.txt": "changed", "examples/hello.txt": "new"}),
    ("new jar", {"docs/CHANGES.txt": "changed", "examples/hello.txt": "new",
                 "target/velmora.jar": "changed", "STARTER": "changed"}),
    ("new jar, starter bytes as before", {
        "docs/CHANGES.txt": "changed", "examples/hello.txt": "new",
        "target/velmora.jar": "changed",
        "STARTER": "starter", "STARTER (": "(unchanged, but it must come with target/velmora.jar)"}),
    ("new runtime", {"docs/CHANGES.txt": "changed", "examples/hello.txt": "new",
                     "jre.zip": "changed", "STARTER": "changed"}),
])
def test_a_package_of_what_changed_turns_the_old_installation_into_the_new(
        target, tmp_path, case, carried):
    old = old_release(target, tmp_path, new_password())
    new = new_release(target, tmp_path, old, case)
    starter = "bin/" + old.starter.name
    note = carried.pop("STARTER (", None)
    if "STARTER" in carried:
        carried[starter] = carried.pop("STARTER")
    # The installation of 1.0.0 that the package is for.
    inst = Installation(target, tmp_path / "site" / "root")
    shutil.copytree(old.root, inst.root)
    inst.password = old.password

    out = tmp_path / "velmora-1.1.0.zip"
    r = run_own_tool(target, "version-package", "--from", new.root, "--base", old.root,
                     "--output", out)
    assert r.status == 0, r

    new_text, old_text = target.native_path(new.root), target.native_path(old.root)
    files = sorted(carried)
    expected = [f"{carried[name]:<7} {name}" + (f" {note}" if carried[name] == "starter" else "")
                for name in files]
    size = (f"size    {out.stat().st_size} bytes, against "
            f"{full_package_size(target, tmp_path, new)} bytes for a full package of {new_text} "
            "(made in memory, not written)")
    assert r.stdout.splitlines() == expected + [size, out.name]
    assert r.stderr.splitlines() == [
        f"velmora-package: warning: docs/old-notes.txt is in {old_text} but not in {new_text}: "
        "a version package cannot remove it, so installations keep it"]
    with zipfile.ZipFile(out) as z:
        assert [name for name in z.namelist() if not name.endswith("/")] == files
        for name in files:
            assert z.read(name) == (new.root / name).read_bytes(), name

    started = inst.apply_package(out)
    assert started.status == 0, started
    assert "extract versionZip success, remove version-task.txt" in started.lines
    assert inst.jvm_record() is not None
    expected_tree = tree(new.root)
    expected_tree["docs/old-notes.txt"] = b"only in 1.0.0\n"
    assert tree(inst.root, RUN_TIME_PRODUCTS) == dict(sorted(expected_tree.items()))


def test_the_installations_own_state_and_the_launcher_are_never_carried(target, tmp_path):
    old = old_release(target, tmp_path, new_password())
    new = tmp_path / "release-1.1.0"
    shutil.copytree(old.root, new)
    (new / "docs" / "CHANGES.txt").write_text("1.1.0\n")
    (new / "docs" / "old-notes.txt").unlink()
    (new / "config.yaml").write_text("Xmx: 64m\n")
    (new / "jre" / "bin").mkdir(parents=True)
    (new / "jre" / "bin" / "java.exe").write_bytes(b"MZ")
    (new / "version").mkdir()
    (new / "version" / "velmora-1.0.0.zip").write_bytes(b"PK\x05\x06" + b"\0" * 18)
    launcher = new / old.launcher.name
    launcher.write_bytes(launcher.read_bytes() + b"\0")

    first, second = tmp_path / "first.zip", tmp_path / "second.zip"
    r = run_tool(target, "version-package", "--from", new, "--base", old.root, "--output", first)
    assert r.status == 0, r
    with zipfile.ZipFile(first) as z:
        assert z.namelist() == ["docs/", "docs/CHANGES.txt"]
    warnings = [line.removeprefix("velmora-package: warning: ") for line in r.stderr.splitlines()]
    state = ": the installation's own state, which no version package replaces"
    assert warnings == [
        f"left out config.yaml{state}", f"left out jre{state}", f"left out version{state}",
        f"{old.launcher.name} differs from the one in {old.root}, but the launcher never "
        "replaces itself: installations keep theirs",
        f"docs/old-notes.txt is in {old.root} but not in {new}: a version package cannot "
        "remove it, so installations keep it"]
    assert run_tool(target, "version-package", "--from", new, "--base", old.root,
                    "--output", second).status == 0
    assert first.read_bytes() == second.read_bytes()


def refused_case(target, tmp_path, old, case):
    """The new tree and the extra arguments for one case of refusal."""
    new = tmp_path / "release-1.1.0"
    shutil.copytree(old.root, new)
    if case == "no change":
        return new, []
    if case == "jar, starter for the old one":
        (new / "target" / "velmora.jar").write_bytes(NEW_JAR)
        return new, []
    if case == "a directory becomes a file":
        shutil.rmtree(new / "webroot")
        (new / "webroot").write_text("a file now\n")
        return new, []
    if case == "a file becomes a directory":
        (new / "docs" / "README.txt").unlink()
        (new / "docs" / "README.txt").mkdir()
        (new / "docs" / "README.txt" / "en.txt").write_text("read me\n")
        return new, []
    if case == "a link":
        (new / "docs" / "link").symlink_to("CHANGES.txt")
        return new, []
    if case == "a starter to package, though the tree holds one":
        (new / "target" / "velmora.jar").write_bytes(NEW_JAR)
        password = tmp_path / "vendor-password.txt"
        password.write_text(old.password + "\n")
        return new, ["--starter", target.stage / "bin" / old.starter.name,
                     "--password-file", password]
    if case == "missing base":
        return new, ["--base", tmp_path / "nowhere"]
    if case == "base is a file":
        return new, ["--base", old.root / "docs" / "README.txt"]
    if case == "output inside base":
        (new / "docs" / "CHANGES.txt").write_text("1.1.0\n")
        return new, ["--output", old.root / "velmora-1.1.0.zip"]
    raise AssertionError(case)


@pytest.mark.parametrize("case, message", [
    ("no change", "holds nothing that {old} does not hold already"),
    ("jar, starter for the old one", "is packaged for other files than"),
    ("a directory becomes a file", "webroot is a directory in the previous release and a file "
     "in the new one: a version package cannot remove the directory"),
    ("a file becomes a directory", "docs/README.txt is a file in the previous release and a "
     "directory in the new one: a version package cannot remove the file"),
    ("a link", "docs/link is a symbolic link"),
    ("a starter to package, though the tree holds one",
     "release-1.1.0 holds bin/{starter} already; leave out --starter and --password-file"),
    ("missing base", "no directory {tmp}/nowhere"),
    ("base is a file", "no directory {old}/docs/README.txt"),
    ("output inside base", "the package would be written into {old}"),
])
def test_a_package_against_a_base_is_refused_as_every_package_is(target, tmp_path, case,
                                                                  message):
    old = old_release(target, tmp_path, new_password())
    new, args = refused_case(target, tmp_path, old, case)
    out = tmp_path / "out.zip"
    base = [] if "--base" in args else ["--base", old.root]
    output = [] if "--output" in args else ["--output", out]
    r = run_tool(target, "version-package", "--from", new, *base, *output, *args)
    assert r.status == 1, r
    assert message.format(old=old.root, tmp=tmp_path, starter=old.starter.name) in r.stderr
    assert r.stdout == ""
    assert not out.exists() and not list(old.root.glob("velmora-1.1.0.zip*"))


@pytest.mark.parametrize("installed", ["--app-archive", "--runtime-archive"])
def test_the_installed_archives_are_not_named_with_a_base(target, tmp_path, installed):
    r = run_tool(target, "version-package", "--from", tmp_path, "--base", tmp_path,
                 "--output", tmp_path / "out.zip", installed, tmp_path / "x")
    assert r.status == 2, r
    assert f"{installed} does not go with --base" in r.stderr
    assert "usage: velmora-package version-package --from DIR --output FILE.zip [--base OLD_DIR]" \
        in r.stderr
