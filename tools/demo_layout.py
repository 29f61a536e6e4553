"""Builds the demo installation: everything the launcher and the starter
expect to find, made from the built programs and the demo's Java parts.

    demo_layout.py --stage DIR --package-tool FILE --work DIR
                   [--stand-in-jvm FILE] [--fresh]

Lays the installation out in WORK/install unless it is already there, so that
running the demo again shows the installation as its last run left it. The
packaging password is made fresh for every new installation and kept in WORK
(mode 0600), never inside the installation.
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

VERSION_BEFORE = "velmora demo 1.0.0\n"
VERSION_AFTER = "velmora demo 1.1.0\n"
VERSION_PACKAGE = "velmora-demo-1.1.0.zip"


def write_password(path):
    """A new random password in a file only its owner can read."""
    password = "".join(secrets.choice(PASSWORD_ALPHABET) for _ in range(PASSWORD_LENGTH))
    Path(path).unlink(missing_ok=True)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(password)
    return password


def plugin_jar(name, version):
    """A plugin archive as the service finds it: a manifest naming it."""
    data = BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as jar:
        jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"
                     f"Plugin-Name: {name}\r\nPlugin-Version: {version}\r\n\r\n")
    return data.getvalue()


def version_package(path):
    """The pending upgrade: a new version note and a plugin the installation
    does not have yet, delivered into plugin/upgrade for the starter."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("README-version.txt", VERSION_AFTER)
        package.writestr("plugin/upgrade/demo-reports.jar", plugin_jar("reports", "1.1.0"))


def package_starter(package_tool, starter, output, password_file, app_archive, runtime_archive):
    subprocess.run([str(package_tool), "--starter", str(starter), "--output", str(output),
                    "--password-file", str(password_file), "--app-archive", str(app_archive),
                    "--runtime-archive", str(runtime_archive)], check=True)


def lay_out(install, stage, package_tool, velmora_jar, jre_zip, password_file):
    """The installation tree below `install`, with the starter packaged for
    its velmora.jar and jre.zip. On windows the stage holds .exe files."""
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
                    install / "target" / "velmora.jar", install / "jre.zip")
    (install / "plugin" / "upgrade" / "demo-metrics.jar").write_bytes(
        plugin_jar("metrics", "1.0.0"))
    (install / "README-version.txt").write_text(VERSION_BEFORE)
    version_package(install / "version" / VERSION_PACKAGE)
    # The launcher takes the file's bytes as the name: no line break.
    (install / "version-task.txt").write_bytes(VERSION_PACKAGE.encode())
    return install


def build(work, stage, package_tool, stand_in_jvm=None):
    """Every piece from source into `work`, then the installation."""
    work = Path(work)
    work.mkdir(parents=True, exist_ok=True)
    password_file = work / "password"
    write_password(password_file)

    parts = demo_java.compile_parts(work / "java")
    sealed = work / "java" / demo_java.SEALED_ENTRY
    demo_java.seal_application(parts, password_file, sealed)
    velmora_jar = work / "java" / "velmora.jar"
    demo_java.loader_jar(parts, sealed, velmora_jar)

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
    lay_out(partial, stage, package_tool, velmora_jar, jre_zip, password_file)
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
    if args.fresh and args.work.exists():
        shutil.rmtree(args.work)
    if install.exists():
        print(f"demo: using the installation in {install} as its last run left it "
              "(tools/demo.sh --fresh starts over)")
        return 0
    build(args.work, args.stage, args.package_tool, args.stand_in_jvm)
    print(f"demo: installation laid out in {install}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
