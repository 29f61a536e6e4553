"""Packages that cannot be applied, or that would leave a version whose start
stops at its own checks, through the real launcher: each is refused before
anything is written, the installation stays as it was, the package stays
pending and the installed version starts."""

import hashlib
import zipfile

import os

import pytest

import zips
from install import Installation, write_runtime_zip

PACKAGE = "next.zip"


def snapshot(root):
    """Every file and folder below the root, with its bytes."""
    return {str(p.relative_to(root)): (p.read_bytes() if p.is_file() else None)
            for p in sorted(root.rglob("*"))}


def good_entries(count=60):
    return [zips.Entry(f"app/piece{i:02}.txt", f"piece {i}\n".encode() * 50) for i in range(count)]


def cut_short(inst):
    """The first half of a valid package: a download cut short."""
    package = zips.zip_bytes(good_entries())
    return package[:len(package) // 2]


def last_entry_changed(inst):
    marker = b"the last entry's own data"
    package = zips.zip_bytes(good_entries() + [zips.Entry("z.txt", marker, method=zips.STORED)])
    at = package.index(marker)
    return package[:at] + b"T" + package[at + 1:]


def escaping_after_five(inst):
    return zips.zip_bytes(good_entries(5) + [zips.Entry("../evil.txt", b"x"),
                                             zips.Entry("last.txt", b"3")])


def file_over_a_folder(inst):
    (inst.root / "webroot" / "d3").mkdir(parents=True)
    (inst.root / "webroot" / "d3" / "index.html").write_bytes(b"kept")
    return zips.zip_bytes(good_entries(5) + [zips.Entry("webroot/d3", b"a file")])


def clash_inside(inst):
    return zips.zip_bytes([zips.Entry("lib", b"a file"), zips.Entry("lib/modules", b"below it")])


# Packages that apply cleanly but leave a version whose start would stop at
# its own checks: each is refused before its first write too.

def new_runtime(inst, prefix=""):
    path = inst.root.parent / "new-jre.zip"
    write_runtime_zip(path, inst.target.program("fake_jvm"), [("lib/release.txt", b"1.1.0")],
                      prefix)
    return path.read_bytes()


def starter_entry(inst, data):
    return zips.Entry(f"bin/{inst.starter.name}", data, attributes=zips.unix_attributes(0o755))


def starter_for(inst, runtime, nested=False):
    """The stage's starter packaged for `runtime` and the installed jar."""
    (inst.root.parent / "runtime.zip").write_bytes(runtime)
    out = inst.root.parent / "packaged-starter"
    inst.package(output=out, runtime_archive=inst.root.parent / "runtime.zip", nested_runtime=nested)
    return out.read_bytes()


def runtime_without_starter(inst):
    return zips.zip_bytes([zips.Entry("jre.zip", new_runtime(inst))])


def starter_never_packaged(inst):
    stage = inst.target.stage / "bin" / inst.starter.name
    return zips.zip_bytes([starter_entry(inst, stage.read_bytes())])


def runtime_one_folder_deeper(inst):
    runtime = new_runtime(inst, prefix="jre/")
    return zips.zip_bytes([zips.Entry("jre.zip", runtime),
                           starter_entry(inst, starter_for(inst, runtime, nested=True))])


def settings_that_do_not_validate(inst):
    return zips.zip_bytes([zips.Entry("config.yaml", b"logLevel: verbose\n")])


def foreseen(check, finding):
    return f'the version after this package fails "{check}": {finding}'


def sha256_hex(data):
    return hashlib.sha256(data).hexdigest()


def runtime_mismatch(target, inst):
    with zipfile.ZipFile(inst.root / "version" / PACKAGE) as z:
        delivered = z.read("jre.zip")
    installed = (inst.root / "jre.zip").read_bytes()
    return foreseen("jre.zip matches the starter",
                    f"found SHA-256 {sha256_hex(delivered)}, the starter expects "
                    f'{sha256_hex(installed)}; the start stops with "err:  jre.zip failed the '
                    'integrity check"')


def not_packaged(target, inst):
    return foreseen(f"the starter bin/{inst.starter.name} is packaged",
                    "this starter is not packaged for an application archive")


def java_deeper(target, inst):
    return foreseen("java.exe in jre.zip matches the starter",
                    f"no entry of ..{target.sep}jre.zip lands on jre/bin/java.exe, where the "
                    "starter runs the JVM from")


def invalid_settings(target, inst):
    return foreseen("the settings in config.yaml load",
                    'the start stops with "err:  invalid log level"')


def not_a_zip(target, inst):
    return f"open version{target.sep}{PACKAGE}: not a zip archive"


def checksum(target, inst):
    return 'zip: checksum error in "z.txt"'


def illegal_path(target, inst):
    return f"illegal file path: {target.native_path(inst.root.parent / 'evil.txt')}"


def folder_replaced(target, inst):
    folder = target.native_path(inst.root / "webroot" / "d3")
    return f'name clash with the installation: "webroot/d3" would replace the folder {folder}'


def package_clash(target, inst):
    return 'name clash in the package: "lib/modules" needs a folder where "lib" is a file'


@pytest.fixture
def started(target, tmp_path):
    """An installation that has started once, so that a later start changes
    nothing of its own."""
    inst = Installation(target, tmp_path / "root").lay_out()
    assert inst.run_launcher(console=False).status == 0
    return inst


def place(inst, package):
    (inst.root / "version").mkdir(exist_ok=True)
    (inst.root / "version" / PACKAGE).write_bytes(package)
    (inst.root / "version-task.txt").write_bytes(PACKAGE.encode())


@pytest.mark.parametrize("package, reason", [
    (cut_short, not_a_zip),
    (last_entry_changed, checksum),
    (escaping_after_five, illegal_path),
    (file_over_a_folder, folder_replaced),
    (clash_inside, package_clash),
    (runtime_without_starter, runtime_mismatch),
    (starter_never_packaged, not_packaged),
    (runtime_one_folder_deeper, java_deeper),
    (settings_that_do_not_validate, invalid_settings),
], ids=["cut-short", "last-entry-changed", "escaping-after-five", "file-over-a-folder",
        "clash-inside", "runtime-without-starter", "starter-never-packaged",
        "runtime-one-folder-deeper", "settings-that-do-not-validate"])
def test_a_refused_package_changes_nothing_and_the_installed_version_starts(
        target, started, package, reason):
    place(started, package(started))
    before = snapshot(started.root)
    r = started.run_launcher(console=False)
    assert r.status == 0, r
    at = r.lines.index(f"extracting versionZip to {target.native_path(started.root)}")
    assert r.lines[at + 1:at + 3] == [
        f"err:  failed to extract versionZip: {reason(target, started)}", "disableQuickEdit"]
    assert snapshot(started.root) == before
    assert not (started.root.parent / "evil.txt").exists()
    assert started.jvm_record() is not None


def test_a_runtime_with_a_starter_packaged_for_it_is_applied_and_starts(target, started):
    runtime = new_runtime(started)
    place(started, zips.zip_bytes([zips.Entry("jre.zip", runtime),
                                   starter_entry(started, starter_for(started, runtime))]))
    r = started.run_launcher(console=False)
    assert r.status == 0, r
    assert "extract versionZip success, remove version-task.txt" in r.lines
    assert (started.root / "jre.zip").read_bytes() == runtime
    assert (started.root / "jre" / "lib" / "release.txt").read_bytes() == b"1.1.0"
    assert started.jvm_record() is not None


def test_a_good_package_under_the_same_name_is_applied_at_the_next_start(target, started):
    place(started, cut_short(started))
    assert started.run_launcher(console=False).status == 0
    place(started, zips.zip_bytes(good_entries()))
    r = started.run_launcher(console=False)
    assert r.status == 0, r
    assert "extract versionZip success, remove version-task.txt" in r.lines
    assert (started.root / "app" / "piece59.txt").read_bytes() == b"piece 59\n" * 50
    assert not (started.root / "version-task.txt").exists()
    assert started.jvm_record() is not None


# The package names itself: writing that entry would truncate the archive
# being read, and no later start could open it again.
def test_an_entry_naming_the_package_is_left_unwritten_and_the_rest_applies(target, started):
    place(started, zips.zip_bytes([zips.Entry("a.txt", b"a"),
                                   zips.Entry("version/next.zip", bytes(1 << 20)),
                                   zips.Entry("z.txt", b"z")]))
    package = (started.root / "version" / PACKAGE).read_bytes()
    before = snapshot(started.root)
    r = started.run_launcher(console=False)
    assert r.status == 0, r
    assert "extract versionZip success, remove version-task.txt" in r.lines
    after = snapshot(started.root)
    assert (started.root / "version" / PACKAGE).read_bytes() == package
    assert after.pop("a.txt") == b"a" and after.pop("z.txt") == b"z"
    # What the launcher keeps of the new version until the next start.
    after = {name: data for name, data in after.items()
             if not name.startswith(os.path.join("version", "setaside"))}
    del before["version-task.txt"]
    assert after == before
    assert started.jvm_record() is not None
