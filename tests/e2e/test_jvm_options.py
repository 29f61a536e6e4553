"""Options smuggled to the real JVM through its environment: the JVM reads
JAVA_TOOL_OPTIONS, JDK_JAVA_OPTIONS and _JAVA_OPTIONS by rules of its own
(quotes inside a word, every white-space character, option files), so the
only safe JVM is one that never sees them. Host only: there is no Java
runtime for Windows here."""

import shutil
import subprocess
import sys
import zipfile
from pathlib import Path
from types import SimpleNamespace

import pytest

from install import Installation, new_password

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))

import demo_java  # noqa: E402
import demo_runtime  # noqa: E402

JAVA_SOURCES = Path(__file__).resolve().parent / "java"
# jdk.management lets the application read its VM flags; java.instrument is
# what an agent needs, so that an agent that gets through really runs.
MODULES = "java.base,java.management,jdk.management,java.instrument"

VARIABLES = ["JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS", "_JAVA_OPTIONS"]
ORDINARY = ("VELMORA_PROBE", "an ordinary value, with blanks")
APP_STARTED = "app started, 84 bytes of input"


def compile_classes(sources, out):
    out.mkdir(parents=True)
    subprocess.run([demo_java.jdk_tool("javac"), "-Xlint:all", "-Werror", "-d", str(out),
                    *sorted(str(p) for p in sources.glob("*.java"))], check=True)
    return out


def agent_jar(classes, out):
    with zipfile.ZipFile(out, "w") as jar:
        jar.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nPremain-Class: Agent\r\n"
                     "Agent-Class: Agent\r\n\r\n")
        for path in sorted(classes.glob("*.class")):
            jar.write(path, path.name)
    return out


@pytest.fixture(scope="session")
def java_parts(target, tmp_path_factory):
    """The application, the intruders and a runtime that can run both, made
    once: jlink is the slow step."""
    if target.name != "host":
        pytest.skip("no Java runtime for Windows here")
    if shutil.which("javac") is None:
        pytest.skip("no JDK on PATH")
    work = tmp_path_factory.mktemp("jvm-options")
    app_classes = compile_classes(JAVA_SOURCES / "app", work / "app")
    intruder_classes = compile_classes(JAVA_SOURCES / "intruder", work / "intruder")
    runtime = demo_runtime.jlink_runtime(work / "runtime", MODULES)
    return SimpleNamespace(
        app_jar=demo_java.write_jar(work / "velmora.jar", "ProbeApp", app_classes, ("",)),
        agent_jar=agent_jar(intruder_classes, work / "agent.jar"),
        intruder_classes=intruder_classes,
        jre_zip=demo_runtime.zip_runtime(runtime, work / "jre.zip"))


@pytest.fixture
def inst(target, java_parts, tmp_path):
    """An installation whose starter runs the probe application on the real
    JVM."""
    inst = Installation(target, tmp_path / "root")
    (inst.root / "bin").mkdir(parents=True)
    (inst.root / "target").mkdir()
    shutil.copyfile(java_parts.app_jar, inst.root / "target" / "velmora.jar")
    shutil.copyfile(java_parts.jre_zip, inst.root / "jre.zip")
    inst.password = new_password()
    inst.package()
    return inst


def written(path, text):
    path.write_text(text + "\n")
    return path


def agent(parts):
    return f"-javaagent:{parts.agent_jar}"


# Each trick makes a value for one variable from the intruders and a scratch
# directory.
TRICKS = {
    "plain": lambda parts, scratch: agent(parts),
    "quotes inside a word": lambda parts, scratch: f'-java"agent":{parts.agent_jar}',
    "vertical tab": lambda parts, scratch: "-Dx=1\v" + agent(parts),
    "@file": lambda parts, scratch: "@" + str(written(scratch / "options", agent(parts))),
    "VMOptionsFile": lambda parts, scratch: "-XX:VMOptionsFile=" + str(
        written(scratch / "options", agent(parts))),
    "system class loader": lambda parts, scratch: (
        f"-Xbootclasspath/a:{parts.intruder_classes} -Djava.system.class.loader=Evil"),
}

CASES = [(variable, trick) for variable in VARIABLES
         for trick in ("plain", "quotes inside a word", "vertical tab", "system class loader")]
CASES += [("JDK_JAVA_OPTIONS", "@file"), ("JAVA_TOOL_OPTIONS", "VMOptionsFile"),
          ("_JAVA_OPTIONS", "VMOptionsFile")]


def run_with(inst, tmp_path, env):
    marker = tmp_path / "intruder-marker"
    full = {"VELMORA_INTRUDER_MARKER": str(marker), ORDINARY[0]: ORDINARY[1], **env}
    return inst.run_starter(env=full, console=False), marker


@pytest.mark.parametrize("variable, trick", CASES, ids=[f"{v}-{t}" for v, t in CASES])
def test_code_named_in_a_jvm_option_variable_never_runs(inst, java_parts, tmp_path, variable,
                                                        trick):
    r, marker = run_with(inst, tmp_path, {variable: TRICKS[trick](java_parts, tmp_path)})
    assert not marker.exists(), f"the intruder ran and read: {marker.read_bytes()!r}"
    assert r.status == 0, r
    assert APP_STARTED in r.lines, r


@pytest.mark.parametrize("variable", VARIABLES)
def test_attach_stays_disabled_whatever_the_variables_say(inst, tmp_path, variable):
    r, _ = run_with(inst, tmp_path, {variable: "-XX:-DisableAttachMechanism"})
    assert r.status == 0, r
    assert APP_STARTED in r.lines, r
    assert "DisableAttachMechanism=true" in r.lines, r.stdout


def test_an_ordinary_variable_reaches_the_application(inst, tmp_path):
    r, _ = run_with(inst, tmp_path, {})
    assert r.status == 0, r
    assert [APP_STARTED, "DisableAttachMechanism=true", "=".join(ORDINARY), ""] == r.lines[-4:]
