"""Installation trees as the system is shipped: launcher, bin/velmora packaged
for target/velmora.jar and jre.zip, and a jre.zip whose bin/java.exe is the
stand-in JVM that records what it was started with."""

import os
import secrets
import shutil
import stat
import string
import subprocess
import zipfile
from pathlib import Path

PASSWORD_ALPHABET = string.ascii_letters + string.digits + "+=_"


def new_password():
    return "".join(secrets.choice(PASSWORD_ALPHABET) for _ in range(50))


def write_runtime_zip(path, java_exe, extra=(), prefix=""):
    """A runtime archive with the stand-in JVM as bin/java.exe (executable)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo(prefix + "bin/java.exe")
        info.create_system = 3
        info.external_attr = (stat.S_IFREG | 0o755) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, Path(java_exe).read_bytes())
        for name, data in extra:
            z.writestr(prefix + name, data)


class Installation:
    def __init__(self, target, root):
        self.target = target
        self.root = Path(root)
        self.record = self.root.parent / "jvm-record.txt"

    @property
    def starter(self):
        return self.root / "bin" / ("velmora" + self.target.exe)

    @property
    def launcher(self):
        return self.root / ("launcher" + self.target.exe)

    def lay_out(self, password=None, runtime_extra=(), with_launcher=True):
        t = self.target
        (self.root / "bin").mkdir(parents=True)
        (self.root / "target").mkdir()
        (self.root / "target" / "velmora.jar").write_bytes(b"PK\x05\x06" + b"\0" * 18)
        write_runtime_zip(self.root / "jre.zip", t.program("fake_jvm"), runtime_extra)
        if with_launcher and (t.stage / self.launcher.name).exists():
            shutil.copy2(t.stage / self.launcher.name, self.launcher)
        self.password = password or new_password()
        self.package()
        return self

    def package(self, starter=None, output=None, nested_runtime=False, broken_runtime=False,
                app_archive=None, runtime_archive=None):
        """Packages `starter` (the staged one) into `output` (the installed
        one) for the installation's archives, or the ones given."""
        pw = self.root.parent / "password.txt"
        pw.write_text(self.password + "\n")
        subprocess.run([str(self.target.package_tool),
                        "--starter", str(starter or self.target.stage / "bin" / self.starter.name),
                        "--output", str(output or self.starter),
                        "--password-file", str(pw),
                        "--app-archive", str(app_archive or self.root / "target" / "velmora.jar"),
                        "--runtime-archive", str(runtime_archive or self.root / "jre.zip"),
                        *(["--nested-runtime"] if nested_runtime else []),
                        *(["--broken-runtime"] if broken_runtime else [])],
                       check=True, capture_output=True)
        pw.unlink()

    def env(self, exit_status=0, **extra):
        e = {"FAKE_JVM_RECORD": self.target.native_path(self.record),
             "FAKE_JVM_EXIT": str(exit_status)}
        e.update(extra)
        return e

    def run_starter(self, args=(), cwd=None, exit_status=0, env=None, **kw):
        if self.record.exists():
            self.record.unlink()
        return self.target.run(self.starter, args, cwd=cwd or self.root.parent,
                               env=self.env(exit_status, **(env or {})), **kw)

    def run_launcher(self, cwd=None, exit_status=0, env=None, **kw):
        if self.record.exists():
            self.record.unlink()
        return self.target.run(self.launcher, (), cwd=cwd or self.root.parent,
                               env=self.env(exit_status, **(env or {})), **kw)

    def apply_package(self, package):
        """Places a version package as the service does after a download and
        starts the launcher."""
        (self.root / "version").mkdir(exist_ok=True)
        shutil.copy2(package, self.root / "version" / package.name)
        (self.root / "version-task.txt").write_bytes(package.name.encode())
        return self.run_launcher(console=False)

    def jvm_record(self):
        """What the stand-in JVM recorded: its working directory, arguments
        and standard input bytes; None when it never ran."""
        if not self.record.exists():
            return None
        cwd, args, stdin, app = None, [], None, None
        for line in self.record.read_text(encoding="utf-8").splitlines():
            key, _, value = line.partition("=")
            if key == "cwd":
                cwd = value
            elif key == "arg":
                args.append(value)
            elif key == "stdin":
                stdin = bytes.fromhex(value)
            elif key == "app":
                app = bytes.fromhex(value)
        return {"cwd": cwd, "args": args, "stdin": stdin, "app": app}
