"""The demo's jre.zip: a small runtime made with jlink from the machine's JDK,
or, for the windows installation, the stand-in JVM alone.

The starter runs `jre/bin/java.exe` on every target, so the runtime's own
launcher is stored a second time under that name. Entries keep their Unix
permission bits: the extraction restores them, and without the executable bit
neither launcher could be run.
"""

import os
import shutil
import stat
import subprocess
import zipfile
from pathlib import Path

from demo_java import jdk_tool

# java.base carries the loader's ciphers; java.management lets the demo
# application read the options its JVM was started with.
MODULES = "java.base,java.management"
JAVA_ENTRY = "bin/java.exe"


def jlink_runtime(out, modules=MODULES):
    out = Path(out)
    if out.exists():
        shutil.rmtree(out)
    subprocess.run([jdk_tool("jlink"), "--add-modules", modules, "--strip-debug",
                    "--no-man-pages", "--no-header-files", "--output", str(out)], check=True)
    return out


def _add_file(archive, path, name):
    # Links are stored as the files they point to (jlink links the legal
    # notices between modules); the extraction writes plain files only.
    info = zipfile.ZipInfo.from_file(path, name)
    info.create_system = 3
    info.external_attr = (stat.S_IFREG | stat.S_IMODE(os.stat(path).st_mode)) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    with open(path, "rb") as f:
        archive.writestr(info, f.read())


def zip_runtime(runtime, out):
    """Stores the runtime's tree at the archive's top level, plus bin/java
    once more as bin/java.exe."""
    runtime = Path(runtime)
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(p for p in runtime.rglob("*") if p.is_file()):
            _add_file(archive, path, path.relative_to(runtime).as_posix())
        _add_file(archive, runtime / "bin" / "java", JAVA_ENTRY)
    return Path(out)


def stand_in_runtime(fake_jvm, out):
    """A runtime whose bin/java.exe is the stand-in JVM, for a target that
    has no Java runtime of its own here."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        _add_file(archive, fake_jvm, JAVA_ENTRY)
    return Path(out)
