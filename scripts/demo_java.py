"""The demo's Java parts: the loader that becomes target/velmora.jar, the
demo application that the loader decrypts in memory, and the build step that
seals the application with the packaging password.

The Java tools are those of the JDK that `javac` on PATH belongs to, so the
classes and the runtime that jlink makes from the same JDK always match.
"""

import shutil
import subprocess
import zipfile
from dataclasses import dataclass
from pathlib import Path

SOURCES = Path(__file__).resolve().parent.parent / "demo"
LOADER_MAIN = "velmora.demo.loader.Main"
APP_MAIN = "velmora.demo.app.Main"
SEALED_ENTRY = "app.enc"


def jdk_home():
    javac = shutil.which("javac")
    if javac is None:
        raise SystemExit("demo: no javac on PATH (bash scripts/install-packages.sh installs a JDK)")
    return Path(javac).resolve().parent.parent


def jdk_tool(name):
    return str(jdk_home() / "bin" / name)


@dataclass
class JavaParts:
    classes: Path
    app_jar: Path


# Where each program's classes lie below the one output directory. The
# sealing rules go into both the loader and the sealing step, from one source.
LOADER_PACKAGES = ("velmora/demo/loader", "velmora/demo/sealing")
APP_PACKAGES = ("velmora/demo/app",)


def write_jar(out, main_class, classes, packages, files=()):
    """A runnable archive: the manifest naming `main_class`, the classes of
    `packages` below `classes`, and each (name, path) of `files`."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as jar:
        jar.writestr("META-INF/MANIFEST.MF",
                     f"Manifest-Version: 1.0\r\nMain-Class: {main_class}\r\n\r\n")
        for package in packages:
            for path in sorted(p for p in (Path(classes) / package).rglob("*") if p.is_file()):
                jar.write(path, path.relative_to(classes).as_posix())
        for name, path in files:
            jar.write(path, name)
    return Path(out)


VERSION_SOURCE = """package velmora.demo.app;

/** The application's release, written by the demo's build. */
final class Version {{
    static final String NUMBER = "{number}";

    private Version() {{}}
}}
"""


def version_source(work, number):
    """The one class that tells two releases of the application apart."""
    path = Path(work) / "generated" / "velmora" / "demo" / "app" / "Version.java"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(VERSION_SOURCE.format(number=number))
    return path


def compile_parts(work, version):
    """Compiles the loader, release `version` of the application and the
    sealing step below `work`, in one run of javac, and packs the
    application archive."""
    work = Path(work)
    classes = work / "classes"
    if classes.exists():
        shutil.rmtree(classes)
    classes.mkdir(parents=True)
    sources = sorted(str(p) for p in SOURCES.rglob("*.java"))
    sources.append(str(version_source(work, version)))
    subprocess.run([jdk_tool("javac"), "-Xlint:all", "-Werror", "-d", str(classes), *sources],
                   check=True)
    app_jar = write_jar(work / "app.jar", APP_MAIN, classes, APP_PACKAGES)
    return JavaParts(classes, app_jar)


def seal_application(parts, password_file, out):
    """Encrypts the application archive for `password_file` into `out`."""
    subprocess.run([jdk_tool("java"), "-cp", str(parts.classes),
                    "velmora.demo.tools.SealApplication", str(password_file),
                    str(parts.app_jar), str(out)], check=True)


def loader_jar(parts, sealed, out):
    """velmora.jar: the loader's classes with the sealed application inside
    as `app.enc`; the plain application is never part of it."""
    return write_jar(out, LOADER_MAIN, parts.classes, LOADER_PACKAGES, [(SEALED_ENTRY, sealed)])
