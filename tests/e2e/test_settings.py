"""The starter's settings step on its console: the echo of the defaults, what
it does with config.yaml in the installation root, and then the echo of the
final settings or the fatal stop."""

import os
import shutil
import stat

import pytest

from install import Installation

KEYS = ["Xss", "Xms", "Xmx", "Xmn", "logLevel", "adminPort", "iotdbEnabled", "mqttEnabled"]
DEFAULTS = {"Xss": "256k", "Xms": "128m", "Xmx": "2048m", "Xmn": "128m", "logLevel": "info",
            "adminPort": "8088", "iotdbEnabled": "false", "mqttEnabled": "false"}

READ = "config.yaml exist, read and merge"
TOUCH = "config.yaml not exist, touch empty"


def settings(**written):
    """The settings text as lines, with the given values as the writer shows them."""
    values = dict(DEFAULTS, **written)
    return [f"{key}: {values[key]}" for key in KEYS]


class Root:
    """An installation root holding only bin/velmora, and perhaps config.yaml."""

    def __init__(self, target, path):
        self.target = target
        self.path = path
        self.config = path / "config.yaml"
        self.starter = path / "bin" / ("velmora" + target.exe)
        self.starter.parent.mkdir(parents=True)
        shutil.copy2(target.stage / "bin" / self.starter.name, self.starter)

    def run(self):
        return self.target.run(self.starter, cwd=self.path.parent, console=False)

    def head(self):
        """Everything the starter prints before it examines config.yaml."""
        t = self.target
        return [*t.console_preamble(), f"exePath : {t.native_path(self.starter)}",
                f"exeDir : {t.native_path(self.starter.parent)}", "default config is:",
                *settings(), ""]

    def config_path(self):
        return ".." + self.target.sep + "config.yaml"


@pytest.fixture
def root(target, tmp_path):
    return Root(target, tmp_path / "root")


def assert_final(root, run, step, final):
    """The console up to and including the final echo; what the start does
    after it is not this step's business."""
    expected = root.head() + step + ["", "final config is:", *final, ""]
    assert run.lines[:len(expected)] == expected, run.stdout


def assert_fatal(root, run, step, error):
    expected = "\n".join(root.head() + step) + "\n" + f"err:  {error}\n"
    assert (run.stdout, run.status) == (expected, 2)


def test_a_missing_file_is_created_empty_and_the_defaults_stand(root):
    run = root.run()
    assert_final(root, run, [TOUCH], settings())
    assert root.config.read_bytes() == b""
    if root.target.name == "host":
        umask = os.umask(0)
        os.umask(umask)
        assert stat.S_IMODE(root.config.stat().st_mode) == 0o644 & ~umask


@pytest.mark.parametrize("content", [b"", b"\n\n", b"# operator's settings\n\n   # none yet\n"])
def test_a_file_without_a_document_changes_nothing(root, content):
    root.config.write_bytes(content)
    assert_final(root, root.run(), [READ], settings())
    assert root.config.read_bytes() == content


# The examples of the settings file's edge cases, and a few more of the same
# rules: file content, then the final values that differ from the defaults.
ACCEPTED = [
    ("Xmx: 4096m\n", {"Xmx": "4096m"}),
    ("xmx: 1g\nLogLevel: debug\nXMS: 1m\n", {}),
    ("adminPort: 1\nadminPort: 9\n", {"adminPort": "9"}),
    ("Xss:\n", {"Xss": '""'}),
    ("Xss: 512\n", {"Xss": '"512"'}),
    ("Xss: 010\nXms: 2001-12-14\nXmn: '-'\n", {"Xss": '"010"', "Xms": '"2001-12-14"', "Xmn": "'-'"}),
    ("logLevel: warn\n", {"logLevel": "warn"}),
    ("adminPort: 0x1F98\n", {}),
    ("adminPort: 8_088\n", {}),
    ("adminPort: 8088.9\n", {}),
    ("adminPort: 010\n", {"adminPort": "8"}),
    ("adminPort: -1\n", {"adminPort": "-1"}),
    ("adminPort:\n", {"adminPort": "0"}),
    ("adminPort: 1e3\n", {"adminPort": "1000"}),
    ("iotdbEnabled: yes\nmqttEnabled: on\n", {"iotdbEnabled": "true", "mqttEnabled": "true"}),
    ("iotdbEnabled: Y\nmqttEnabled: True\n", {"iotdbEnabled": "true", "mqttEnabled": "true"}),
    ("Xss: 1k\n---\nXss: 2k\n--- [\n", {"Xss": "1k"}),
    ("base: &b {Xms: 1g, Xmx: 3g}\nXmx: 2g\n<<: *b\nXms: 2g\n", {"Xms": "2g", "Xmx": "3g"}),
    ("# comments and flow style\n{Xmx: '6g', mqttEnabled: !!bool \"yes\"} # done\n",
     {"Xmx": "6g", "mqttEnabled": "true"}),
]


@pytest.mark.parametrize("content,final", ACCEPTED)
def test_the_file_is_merged_over_the_defaults(root, content, final):
    root.config.write_text(content, encoding="utf-8")
    assert_final(root, root.run(), [READ], settings(**final))


REFUSED = [
    ("---\n", "invalid log level"),
    ("~\n", "invalid log level"),
    ("Xss: 1.5m\n", "invalid Xss parameter"),
    ("Xms: 1 g\n", "invalid Xms parameter"),
    ("Xmn: 1 g\nXss: 1.5m\n", "invalid Xss parameter"),
    ("Xmx: 2048\u043c\n", "invalid Xmx parameter"),
    ("Xmn: \uff11\uff12\uff18m\n", "invalid Xmn parameter"),
    ("logLevel: INFO\n", "invalid log level"),
    ("logLevel: Info\n", "invalid log level"),
    ("logLevel: off\n", "invalid log level"),
    ("logLevel:\n", "invalid log level"),
]


@pytest.mark.parametrize("content,error", REFUSED)
def test_settings_that_fail_validation_end_the_start(root, content, error):
    root.config.write_text(content, encoding="utf-8")
    assert_fatal(root, root.run(), [READ], error)


def unmarshal_errors(*entries):
    return "yaml: unmarshal errors:" + "".join("\n  " + e for e in entries)


DECODING_FAILURES = [
    ('adminPort: "8088"\n', unmarshal_errors("line 1: cannot unmarshal !!str `8088` into int")),
    ("iotdbEnabled: 1\n", unmarshal_errors("line 1: cannot unmarshal !!int `1` into bool")),
    ('mqttEnabled: "true"\n', unmarshal_errors("line 1: cannot unmarshal !!str `true` into bool")),
    ("Xss: 1k\niotdbEnabled: 1\n\nadminPort: [8088]\n",
     unmarshal_errors("line 2: cannot unmarshal !!int `1` into bool",
                      "line 4: cannot unmarshal !!seq into int")),
    ("adminPort: port-number-8088\n",
     unmarshal_errors("line 1: cannot unmarshal !!str `port-nu...` into int")),
    ("- Xss\n- Xmx\n", unmarshal_errors("line 1: cannot unmarshal !!seq into starter.Config")),
    ("Xss: 1k\nXmx: 2g: 3g\n", "yaml: line 2: mapping values are not allowed in this context"),
    ("Xss: @1k\n", "yaml: line 1: found character that cannot start any token"),
    ("Xss: 1k\n- Xmx\n", "yaml: line 2: did not find expected key"),
    ("Xss: 1k\x07\n", "yaml: control characters are not allowed"),
]


@pytest.mark.parametrize("content,error", DECODING_FAILURES)
def test_a_file_that_cannot_be_decoded_ends_the_start(root, content, error):
    root.config.write_text(content, encoding="utf-8")
    assert_fatal(root, root.run(), [READ], error)


def test_an_explosion_of_aliases_ends_the_start_quickly(root):
    lines = ["l0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]"]
    for level in range(1, 10):
        lines.append(f"l{level}: &l{level} [" + ", ".join([f"*l{level - 1}"] * 10) + "]")
    root.config.write_text("\n".join(lines) + "\n", encoding="utf-8")
    assert_fatal(root, root.run(), [READ], "yaml: document contains excessive aliasing")


@pytest.mark.parametrize("encoding,bom", [("utf-8", b"\xef\xbb\xbf"), ("utf-16-le", b"\xff\xfe"),
                                          ("utf-16-be", b"\xfe\xff")])
def test_a_byte_order_mark_selects_the_encoding(root, encoding, bom):
    root.config.write_bytes(bom + "Xmx: 4096m\nlogLevel: warn\n".encode(encoding))
    assert_final(root, root.run(), [READ], settings(Xmx="4096m", logLevel="warn"))


# What the file system says when config.yaml cannot be read: the failed
# operation and the path; the reason is the system's own wording.
UNREADABLE_REASONS = {"host": {"directory": ("read", "Is a directory"),
                               "device": ("read", "Input/output error")}}


def assert_file_error(root, run, case):
    head = "\n".join(root.head() + [READ]) + "\n" + "err:  "
    assert run.stdout.startswith(head) and run.status == 2, run.stdout
    error = run.stdout[len(head):].rstrip("\n")
    expected = UNREADABLE_REASONS.get(root.target.name, {}).get(case)
    if expected:
        op, reason = expected
        assert error == f"{op} {root.config_path()}: {reason}"
    else:
        op, _, rest = error.partition(" ")
        assert op in ("open", "read") and rest.startswith(root.config_path() + ": ")
        assert len(rest) > len(root.config_path()) + 2


def test_a_directory_named_config_yaml_cannot_be_read(root):
    root.config.mkdir()
    assert_file_error(root, root.run(), "directory")


def test_a_file_that_cannot_be_read_ends_the_start(root):
    # Permissions stop no administrator; a file that opens but fails every
    # read stops everyone.
    root.config.symlink_to("/proc/self/mem")
    assert_file_error(root, root.run(), "device")


def test_a_file_whose_status_cannot_be_examined_is_passed_over(root):
    root.config.symlink_to(root.config.name)
    assert_final(root, root.run(), [], settings())
    assert root.config.is_symlink()


def test_the_final_settings_reach_the_jvm(target, tmp_path):
    inst = Installation(target, tmp_path / "root").lay_out()
    (inst.root / "config.yaml").write_text(
        "Xss: 512\nXmx: 4g\nlogLevel: debug\nadminPort: 0x1F98\nmqttEnabled: yes\n")
    run = inst.run_starter()
    assert run.status == 0, run.stdout
    args = inst.jvm_record()["args"]
    for expected in ["-Xss512", "-Xmx4g", "-Dlog.level=debug", "-Dadmin-port=8088",
                     "-DiotdbEnabled=false", "-DmqttEnabled=true"]:
        assert expected in args
