"""Input made to hurt: archives, names and settings that must end in a clean
fatal stop (or, for a version package, a clean refusal), whatever they hold,
and a parent that leaves its children no way to report how they ended."""

import os
import signal
import struct
import subprocess
import zlib

import pytest

from install import Installation
import zips

# Hostile input must not hang the suite, but how fast it is refused is a
# benchmark's business, not a test's.
GENEROUS = 600


@pytest.fixture
def inst(target, tmp_path):
    return Installation(target, tmp_path / "root").lay_out()


def set_task(inst, name, data):
    path = inst.root / "version" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    (inst.root / "version-task.txt").write_bytes(name.encode())


def assert_fatal_stop(r, text_start):
    assert r.status == 2, r
    assert r.lines[-1] == ""
    assert r.lines[-2].startswith("err:  " + text_start), r


def assert_refused(r, text_start):
    """A version package refused before anything is written: the launcher
    says why in the fatal stop's words and starts the installed version."""
    assert r.status == 0, r
    refusal = [line for line in r.lines if line.startswith("err:  ")]
    assert len(refusal) == 1 and refusal[0].startswith("err:  " + text_start), r
    assert r.lines[r.lines.index(refusal[0]) + 1] == "disableQuickEdit", r
    return refusal[0]


def overlap_bomb(first_size, count):
    """One deflated local entry of `first_size` zero bytes, listed `count`
    times in the central directory under names of their own, all at offset 0."""
    data = bytes(first_size)
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(data) + packer.flush()
    names = [f"bomb/f{i:05}".encode() for i in range(count)]
    shared = struct.pack("<HHHHHIIIH", 20, 0, zips.DEFLATED, 0, 0x21, zlib.crc32(data),
                         len(packed), len(data), len(names[0]))
    body = b"PK\x03\x04" + shared + struct.pack("<H", 0) + names[0] + packed
    central = b""
    for name in names:
        fields = struct.pack("<HHHHHIIIH", 20, 0, zips.DEFLATED, 0, 0x21, zlib.crc32(data),
                             len(packed), len(data), len(name))
        central += (b"PK\x01\x02" + struct.pack("<H", zips.UNIX << 8 | 20) + fields
                    + struct.pack("<HHHHII", 0, 0, 0, 0, zips.unix_attributes(0o644), 0) + name)
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, count, count, len(central), len(body), 0)
    return body + central + end


def bytes_below(path):
    return sum(p.stat().st_size for p in path.rglob("*") if p.is_file()) if path.exists() else 0


def test_an_overlap_bomb_is_refused_before_it_fills_the_disk(target, inst):
    first_size, count = 1 << 20, 64  # a bomb of 64 MB from an archive of a few kilobytes
    set_task(inst, "bomb.zip", overlap_bomb(first_size, count))
    r = inst.run_launcher(console=False, timeout=GENEROUS)
    assert_refused(r, "failed to extract versionZip: ")
    assert bytes_below(inst.root / "bomb") == 0
    assert (inst.root / "version-task.txt").exists()
    assert inst.jvm_record() is not None


@pytest.fixture
def deep_tree_removed(inst):
    """The directories made on the way down reach deeper than Python's own
    recursive removal of temporary directories goes; rm walks them without
    recursion."""
    yield
    subprocess.run(["rm", "-rf", str(inst.root / "a")], check=True)


def test_an_entry_name_of_tens_of_thousands_of_components_is_refused_cleanly(
        target, inst, deep_tree_removed):
    name = "a/" * 32_000 + "f.txt"  # near the longest name an entry can have
    set_task(inst, "deep.zip", zips.zip_bytes([zips.Entry("first.txt", b"1"),
                                               zips.Entry(name, b"deep")]))
    r = inst.run_launcher(console=False, timeout=GENEROUS)
    assert_refused(r, "failed to extract versionZip: ")
    assert (inst.root / "version-task.txt").exists()
    # Refused before the first write: not even the entry before it is there.
    assert not (inst.root / "first.txt").exists()
    assert not (inst.root / "a").exists()
    assert inst.jvm_record() is not None
    # Every start meets the same package; each must end the same clean way.
    again = inst.run_launcher(console=False, timeout=GENEROUS)
    assert_refused(again, "failed to extract versionZip: ")


@pytest.mark.parametrize("config", [
    "x: " + "[" * 100_000 + "1" + "]" * 100_000 + "\n",
    "x: " + "[" * 100_000 + "\n",
    "x: " + "{a: " * 100_000 + "1" + "}" * 100_000 + "\n",
], ids=["closed", "unclosed", "mappings"])
def test_deep_flow_nesting_in_the_settings_is_a_syntax_error(target, inst, config):
    (inst.root / "config.yaml").write_text(config)
    r = inst.run_starter(console=False, timeout=GENEROUS)
    assert_fatal_stop(r, "yaml: line 1: ")
    assert "config.yaml exist, read and merge" in r.lines
    assert inst.jvm_record() is None


def host_only(target):
    if target.name != "host":
        pytest.skip("a POSIX parent's signal disposition")


@pytest.mark.parametrize("program", ["starter", "launcher"])
def test_a_failing_jvm_is_reported_when_the_parent_ignores_sigchld(target, inst, program):
    host_only(target)
    exe = inst.starter if program == "starter" else inst.launcher
    p = subprocess.run([str(exe)], cwd=inst.root.parent, env=target.environment(inst.env(1)),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=GENEROUS,
                       preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN))
    lines = p.stdout.decode().split("\n")
    expected = ["err:  exit status 1", ""] if program == "starter" else [
        "err:  exit status 1", "err:  exit status 2", ""]
    assert lines[-len(expected):] == expected, p
    assert p.returncode == 2
    assert inst.jvm_record() is not None


@pytest.mark.parametrize("typed, unread", [
    (b"x rest\nnext\n", b"next\n"),
    (b"xy\r\nnext\n", b"next\n"),
    (b" \t x rest\nnext\n", b"next\n"),
    (b"x rest", b""),
    (b"\nnext\n", b"next\n"),
    (b"  \r\nnext\n", b"next\n"),
    (b"x\n\nnext\n", b"\nnext\n"),
    (b" \n x\n", b" x\n"),
])
def test_the_fatal_stop_reads_the_typed_line_to_its_end_and_nothing_more(
        target, inst, tmp_path, typed, unread):
    (inst.root / "target" / "velmora.jar").write_bytes(b"tampered")
    typed_file = tmp_path / "typed"
    typed_file.write_bytes(typed)
    fd = os.open(typed_file, os.O_RDONLY)
    try:
        r = target.run_reading(inst.starter, fd, cwd=inst.root.parent, env=inst.env(),
                               timeout=GENEROUS)
        # The program read through this very open file, so its offset is ours.
        offset = os.lseek(fd, 0, os.SEEK_CUR)
    finally:
        os.close(fd)
    assert r.status == 2, r
    assert r.lines[-2:] == ["err:  application archive failed the integrity check", ""]
    assert typed[offset:] == unread


def without_local_signature(archive):
    """The overlap bomb with the signature of its one local header damaged."""
    return b"PX" + archive[2:]


def decoy_directory():
    """An honest archive of two entries, then a second central directory and
    end record in which both entries share the first one's data."""
    data = bytes(1 << 20)
    honest = zips.zip_bytes([zips.Entry("bomb/f0", data), zips.Entry("bomb/f1", data)])
    size, offset = struct.unpack_from("<II", honest, len(honest) - 10)
    central = bytearray(honest[offset:offset + size])
    second = 46 + len(b"bomb/f0")
    struct.pack_into("<I", central, second + 42, 0)
    end = bytearray(honest[-22:])
    struct.pack_into("<I", end, 16, len(honest))
    return honest + bytes(central) + bytes(end)


def end_record_flood():
    """Thousands of copies of an archive's end record after it."""
    archive = zips.zip_bytes([zips.Entry("bomb/a.txt", b"a")])
    return archive + archive[-22:] * 3000


@pytest.mark.parametrize("archive, reason", [
    (lambda: without_local_signature(overlap_bomb(1 << 20, 64)),
     'local header of "bomb/f00000" is missing'),
    (decoy_directory, "more than one central directory"),
    (end_record_flood, "too many end of central directory records"),
], ids=["damaged-local-signature", "decoy-directory", "end-record-flood"])
def test_an_archive_whose_reading_is_in_doubt_is_refused_before_anything_is_written(
        target, inst, archive, reason):
    set_task(inst, "hostile.zip", archive())
    r = inst.run_launcher(console=False, timeout=GENEROUS)
    assert assert_refused(r, "failed to extract versionZip: open ").endswith(
        "hostile.zip: " + reason), r
    assert not (inst.root / "bomb").exists()
    assert (inst.root / "version-task.txt").exists()
    assert inst.jvm_record() is not None
