"""Builds the demo installation: everything the launcher and the starter
expect to find, made from the built programs and the demo's Java parts, and
the upgrade the vendor ships for it.

    demo_layout.py --stage DIR --package-tool FILE --work DIR
                   [--stand-in-jvm FILE] [--fresh]

Lays the installation of release 1.0.0 out in WORK/install unless it is
already there, so that running the demo again shows the installation as its
last run left it. Beside it, the version package of release 1.1.0 is made with
`velmora-package version-package` into WORK, its file name written to
WORK/upgrade-package, and signed as release 1.1.0 with the vendor's key pair,
made once with `velmora-package keygen` into WORK; the installation's starter
trusts its public key. The packaging password is made fresh for every new
installation and kept in WORK (mode 0600), never inside the installation, and
so is the private key.
"""

import argparse
import os
import secrets
import shutil
import string
import subprocess
import sys
import zipfile
from io import BytesIO
from pathlib import Path

import demo_java
import demo_runtime

PASSWORD_ALPHABET = string.ascii_letters + string.digits + "+=_"
PASSWORD_LENGTH = 50

RELEASE = "1.0.0"
UPGRADE_RELEASE = "1.1.0"
UPGRADE_PACKAGE = f"velmora-demo-{UPGRADE_RELEASE}.zip"
UPGRADE_NAME_FILE = "upgrade-package"


def write_password(path):
    """A new random password in a file only its owner can read."""
    password = "".join(secrets.choice(PASSWORD_ALPHABET) for _ in range(PASSWORD_LENGTH))
    Path(path).unlink(missing_ok=True)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(password)
    return password


def signing_keys(work, package_tool):
    """The vendor's key pair, (private, public), made once for the demo: a
    vendor keeps the private key off its build machines."""
    private, public = Path(work) / "signing-key.pem", Path(work) / "signing-key.pub"
    if not private.exists():
        public.unlink(missing_ok=True)
        subprocess.run([str(package_tool), "keygen", "--private-key", str(private),
                        "--public-key", str(public)], check=True, capture_output=True)
    return private, public


def plugin_jar(name, version):
    """A plugin archive as the service finds it: a manifest naming it."""
    data = BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as jar:
        jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"
                     f"Plugin-Name: {name}\r\nPlugin-Version: {version}\r\n\r\n")
    return data.getvalue()


def upgrade_package(work, stage, package_tool, velmora_jar, password_file, installed_runtime,
                    keys):
    """The vendor's upgrade: the new velmora.jar and a plugin the
    installation does not have yet, laid out as the installation root in
    WORK/upgrade, made into a version package with a starter packaged for
    the new archive and the installed runtime, still trusting the vendor's
    public key, and signed with the private one. Returns the package."""
    source = Path(work) / "upgrade"
    if source.exists():
        shutil.rmtree(source)
    (source / "target").mkdir(parents=True)
    (source / "plugin" / "upgrade").mkdir(parents=True)
    shutil.copyfile(velmora_jar, source / "target" / "velmora.jar")
    (source / "plugin" / "upgrade" / "demo-reports.jar").write_bytes(
        plugin_jar("reports", UPGRADE_RELEASE))
    exe = ".exe" if (Path(stage) / "launcher.exe").exists() else ""
    made = subprocess.run([str(package_tool), "version-package", "--from", str(source),
                           "--output", str(Path(work) / UPGRADE_PACKAGE),
                           "--starter", str(Path(stage) / "bin" / f"velmora{exe}"),
                           "--password-file", str(password_file),
                           "--update-key", str(keys[1]),
                           "--runtime-archive", str(installed_runtime),
                           "--signing-key", str(keys[0]), "--release", UPGRADE_RELEASE],
                          check=True, capture_output=True, text=True)
    # What the tool prints last is what version-task.txt will hold.
    name = made.stdout.strip().split("\n")[-1]
    (Path(work) / UPGRADE_NAME_FILE).write_text(name)
    return Path(work) / name


def package_starter(package_tool, starter, output, password_file, app_archive, runtime_archive,
                    update_key):
    subprocess.run([str(package_tool), "--starter", str(starter), "--output", str(output),
                    "--password-file", str(password_file), "--app-archive", str(app_archive),
                    "--runtime-archive", str(runtime_archive), "--update-key", str(update_key)],
                   check=True)


def lay_out(install, stage, package_tool, velmora_jar, jre_zip, password_file, keys):
    """The installation tree below `install`, with the starter packaged for
    its velmora.jar and jre.zip and trusting the vendor's public key. On
    windows the stage holds .exe files."""
    install = Path(install)
    stage = Path(stage)
    exe = ".exe" if (stage / "launcher.exe").exists() else ""
    for d in ("bin", "target", "plugin/upgrade", "version"):
        (install / d).mkdir(parents=True, exist_ok=True)
    shutil.copy2(stage / f"launcher{exe}", install / f"launcher{exe}")
    shutil.copyfile(velmora_jar, install / "target" / "velmora.jar")
    shutil.copyfile(jre_zip, install / "jre.zip")
    starter = Path("bin") / f"velmora{exe}"
    package_starter(package_tool, stage / starter, install / starter, password_file,
                    install / "target" / "velmora.jar", install / "jre.zip", keys[1])
    (install / "plugin" / "upgrade" / "demo-metrics.jar").write_bytes(
        plugin_jar("metrics", RELEASE))
    return install


def release_jar(work, release, password_file):
    """velmora.jar of one release: the loader with that release of the
    application sealed inside."""
    parts = demo_java.compile_parts(work, release)
    sealed = Path(work) / demo_java.SEALED_ENTRY
    demo_java.seal_application(parts, password_file, sealed)
    return demo_java.loader_jar(parts, sealed, Path(work) / "velmora.jar")


def build(work, stage, package_tool, stand_in_jvm=None):
    """Every piece from source into `work`, then the installation."""
    work = Path(work)
    work.mkdir(parents=True, exist_ok=True)
    password_file = work / "password"
    write_password(password_file)
    keys = signing_keys(work, package_tool)

    velmora_jar = release_jar(work / "java", RELEASE, password_file)
    upgrade_jar = release_jar(work / f"java-{UPGRADE_RELEASE}", UPGRADE_RELEASE, password_file)

    jre_zip = work / "jre.zip"
    if stand_in_jvm:
        demo_runtime.stand_in_runtime(stand_in_jvm, jre_zip)
    else:
        demo_runtime.zip_runtime(demo_runtime.jlink_runtime(work / "runtime"), jre_zip)

    # Laid out aside and renamed into place, so an interrupted build never
    # leaves a half installation that a later run would take as finished.
    partial = work / "install.partial"
    if partial.exists():
        shutil.rmtree(partial)
    lay_out(partial, stage, package_tool, velmora_jar, jre_zip, password_file, keys)
    upgrade_package(work, stage, package_tool, upgrade_jar, password_file, partial / "jre.zip",
                    keys)
    return partial.rename(work / "install")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stage", required=True, type=Path)
    parser.add_argument("--package-tool", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--stand-in-jvm", type=Path)
    parser.add_argument("--fresh", action="store_true")
    args = parser.parse_args(argv)

    install = args.work / "install"
    if install.exists() and not (args.work / UPGRADE_NAME_FILE).exists():
        print(f"demo: {install} was laid out by an older demo without an upgrade; starting over")
        args.fresh = True
    elif install.exists() and not (args.work / "signing-key.pem").exists():
        print(f"demo: {install} was laid out by an older demo without signing; starting over")
        args.fresh = True
    if args.fresh and args.work.exists():
        shutil.rmtree(args.work)
    if install.exists():
        print(f"demo: using the installation in {install} as its last run left it "
              "(scripts/demo.sh --fresh starts over)")
        return 0
    build(args.work, args.stage, args.package_tool, args.stand_in_jvm)
    print(f"demo: installation laid out in {install}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
