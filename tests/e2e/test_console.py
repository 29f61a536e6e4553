"""The common console routines, through the console_probe test program."""

import shutil
import subprocess

import pytest


@pytest.fixture
def probe(target, tmp_path):
    """A copy of the probe in a directory of its own, so its own directory
    and the working directory it starts in can be told apart."""
    home = tmp_path / "home"
    home.mkdir()
    exe = home / target.program("console_probe").name
    shutil.copy2(target.program("console_probe"), exe)
    start = tmp_path / "elsewhere"
    start.mkdir()
    return exe, start


def preamble(target):
    return target.console_preamble()


def test_bootstrap_prints_path_and_directory_and_changes_into_it(target, probe):
    exe, start = probe
    r = target.run(exe, ["bootstrap", "pwd"], cwd=start)
    assert r.status == 0, r
    exe_path = target.native_path(exe)
    exe_dir = target.native_path(exe.parent)
    assert r.lines == preamble(target) + [
        f"exePath : {exe_path}",
        f"exeDir : {exe_dir}",
        f"pwd: {target.native_path(exe.parent)}",
        "",
    ]


def test_child_ending_zero_prints_nothing(target, probe):
    exe, start = probe
    r = target.run(exe, ["run", exe, "2", "exit", "0"], cwd=start)
    assert (r.stdout, r.status) == ("", 0)


@pytest.mark.parametrize("status", [1, 255])
def test_failing_child_is_a_fatal_stop_that_waits_for_enter(target, probe, status):
    exe, start = probe
    r = target.run(exe, ["run", exe, "2", "exit", str(status)], cwd=start, typed=b"whatever\n")
    assert r.stdout == f"err:  exit status {status}\n"
    assert f"exit status {status}" in r.stderr
    assert r.status == 2


def test_fatal_stop_on_null_device_does_not_wait(target, probe):
    exe, start = probe
    r = target.run(exe, ["panic", "boom"], cwd=start, console=False)
    assert (r.stdout, r.status) == ("err:  boom\n", 2)
    assert "boom" in r.stderr


def test_fatal_stop_waits_until_a_line_is_typed(target, probe):
    exe, start = probe
    running = target.start_on_console(exe, ["panic", "boom"], cwd=start)
    assert running.still_running_after(1.0)
    r = running.type_and_wait(b"  some text\n")
    assert (r.stdout, r.status) == ("err:  boom\n", 2)


def test_quick_edit_without_a_console_reports_and_goes_on(target, probe):
    exe, start = probe
    r = target.run(exe, ["quickedit", "exit", "0"], cwd=start, console=False)
    assert r.status == 0
    lines = r.lines
    assert lines[0] == "disableQuickEdit"
    assert lines[1].startswith("GetConsoleMode fail: ") and len(lines[1]) > len("GetConsoleMode fail: ")
    assert lines[2:] == [""]


def test_quick_edit_on_a_console_clears_only_that_bit(target, probe):
    exe, start = probe
    r = target.run(exe, ["mode", "quickedit", "mode"], cwd=start)
    assert r.status == 0
    assert r.lines == ["mode: 0x1F7", "disableQuickEdit", target.mode_after_quick_edit(), ""]


def test_child_that_stops_reading_its_input_is_no_error(target, probe):
    exe, start = probe
    fake = target.program("fake_jvm")
    # More than a pipe holds, within what a Windows command line can carry
    # (32767 characters).
    text = "x" * (100000 if target.name == "host" else 30000)
    r = target.run(exe, ["feed", text, fake, "0"], cwd=start, env={"FAKE_JVM_READ": "0"})
    assert r.status == 0, r
    assert r.stdout == "fake jvm: 0 arguments, 0 bytes of input\n"


def test_child_receives_its_input_then_end_of_input(target, probe, tmp_path):
    exe, start = probe
    record = tmp_path / "record.txt"
    r = target.run(exe, ["feed", "a\r\nb", target.program("fake_jvm"), "2", "x y", ""],
                   cwd=start, env={"FAKE_JVM_RECORD": target.native_path(record)})
    assert r.status == 0, r
    text = record.read_text()
    assert "arg=x y\narg=\n" in text
    assert "stdin=610d0a62\n" in text


def test_bare_name_only_in_current_directory_is_refused(target, probe):
    exe, start = probe
    name = "velmora-probe-tool"
    shutil.copy2(exe, start / (name + target.exe))
    r = target.run(exe, ["run", name, "2", "exit", "0"], cwd=start, console=False)
    assert r.status == 2
    assert r.stdout.startswith("err:  exec: ")
    assert name in r.stdout


def windows_only(target):
    if target.name != "windows":
        pytest.skip("exit codes wider than a byte and the current-directory lookup are Windows'")


@pytest.mark.parametrize("status, text", [(65535, "exit status 65535"),
                                          (65536, "exit status 0x10000"),
                                          (0xC0000005, "exit status 0xc0000005")])
def test_wide_exit_statuses_keep_every_bit(target, probe, status, text):
    windows_only(target)
    exe, start = probe
    assert target.run(exe, ["exit", str(status)], cwd=start, console=False).status == status
    r = target.run(exe, ["run", exe, "2", "exit", str(status)], cwd=start, console=False)
    assert (r.stdout, r.status) == (f"err:  {text}\n", 2)


def test_chcp_is_found_on_the_search_path_and_run(target, probe):
    windows_only(target)
    exe, start = probe
    r = target.run(exe, ["run", "chcp", "1", "65001", "run", "CHCP.com", "1", "65001"], cwd=start)
    assert (r.lines, r.status) == (target.console_preamble() * 2 + [""], 0)


def test_bare_name_on_no_search_path_is_named_in_the_error(target, probe):
    exe, start = probe
    r = target.run(exe, ["run", "velmora-no-such-tool", "0"], cwd=start, console=False)
    variable = "%PATH%" if target.name == "windows" else "$PATH"
    assert r.stdout == f'err:  exec: "velmora-no-such-tool": executable file not found in {variable}\n'
    assert r.status == 2


RELATIVE = 'err:  exec: "velmora-probe-tool": cannot run executable found relative to current directory\n'


def test_bare_name_in_the_current_directory_alone_says_why_it_is_refused(target, probe):
    windows_only(target)
    exe, start = probe
    shutil.copy2(exe, start / "velmora-probe-tool.exe")
    r = target.run(exe, ["run", "velmora-probe-tool", "2", "exit", "0"], cwd=start, console=False)
    assert (r.stdout, r.status) == (RELATIVE, 2)


def test_bare_name_found_as_the_same_file_in_both_places_runs(target, probe):
    windows_only(target)
    exe, start = probe
    shutil.copy2(exe, start / "velmora-probe-tool.exe")
    r = target.run(exe, ["run", "velmora-probe-tool", "2", "exit", "0"], cwd=start,
                   console=False, env={"WINEPATH": target.native_path(start)})
    assert (r.stdout, r.status) == ("", 0)


def test_bare_name_in_the_current_directory_as_another_file_is_refused(target, probe, tmp_path):
    windows_only(target)
    exe, start = probe
    on_path = tmp_path / "tools"
    on_path.mkdir()
    shutil.copy2(exe, on_path / "velmora-probe-tool.exe")
    shutil.copy2(target.program("fake_jvm"), start / "velmora-probe-tool.exe")
    r = target.run(exe, ["run", "velmora-probe-tool", "2", "exit", "0"], cwd=start,
                   console=False, env={"WINEPATH": target.native_path(on_path)})
    assert (r.stdout, r.status) == (RELATIVE, 2)
    r = target.run(exe, ["run", "velmora-probe-tool", "2", "exit", "0"], cwd=on_path.parent,
                   console=False, env={"WINEPATH": target.native_path(on_path)})
    assert (r.stdout, r.status) == ("", 0)


def test_a_failed_change_of_directory_is_silent(target, probe):
    if target.name != "host":
        pytest.skip("only a POSIX system lets a running program's directory be removed")
    exe, start = probe
    # The probe's own directory is gone by the time it bootstraps, so the
    # change into it fails and the probe goes on where it started.
    r = target.run(exe, ["run", "rm", "2", "-rf", exe.parent, "bootstrap", "pwd"], cwd=start,
                   console=False)
    assert r.status == 0, r
    assert r.lines[-3:] == [f"exeDir : {exe.parent}", f"pwd: {start}", ""]
