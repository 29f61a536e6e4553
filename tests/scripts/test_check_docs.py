"""The documentation's link check, on small trees: a link or anchor that
leads nowhere, and a page the README's map leaves out, must fail the lint;
what a rendered page does resolve (repeated headings, punctuation in
headings, links to folders) must not, nor must brackets in code."""

import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_docs.py"

MAP = "- [Guide](docs/guide.md)\n"
GUIDE = """# Guide

## Before restarting: verify

## The `jre` folder

## Notes

## Notes

See [bench](../bench/) and [above](#before-restarting-verify).
"""


def check(tmp_path, readme, guide=GUIDE, extra=None):
    (tmp_path / "docs").mkdir()
    (tmp_path / "bench").mkdir()
    (tmp_path / "README.md").write_text(readme)
    (tmp_path / "docs" / "guide.md").write_text(guide)
    for name, text in (extra or {}).items():
        (tmp_path / "docs" / name).write_text(text)
    run = subprocess.run([sys.executable, SCRIPT, tmp_path], capture_output=True, text=True)
    return run.returncode, run.stdout


@pytest.mark.parametrize("readme", [
    MAP,
    MAP + "[verify](docs/guide.md#before-restarting-verify)\n",
    MAP + "[jre](docs/guide.md#the-jre-folder)\n",
    MAP + "[second notes](docs/guide.md#notes-1)\n",
    MAP + "[site](https://example.com/x.md)\n",
    MAP + "`[code](missing.md)`\n",
    MAP + "```\n[fenced](missing.md)\n# no heading\n```\n",
], ids=["map", "anchor with a colon", "anchor with code", "repeated heading", "external",
        "inline code", "fenced code"])
def test_what_resolves_passes(tmp_path, readme):
    assert check(tmp_path, readme) == (0, "")


@pytest.mark.parametrize("readme, extra, fault", [
    (MAP + "[gone](docs/gone.md)\n", None, "README.md:2: docs/gone.md: no such file"),
    (MAP + "[x](docs/guide.md#no-such-heading)\n", None,
     "README.md:2: docs/guide.md#no-such-heading: no heading with that anchor"),
    (MAP + "[x](docs/guide.md#notes-2)\n", None,
     "README.md:2: docs/guide.md#notes-2: no heading with that anchor"),
    (MAP + "[x](#guide)\n", None, "README.md:2: #guide: no heading with that anchor"),
    (MAP + "[x](bench#top)\n", None, "README.md:2: bench#top: an anchor into a file that is no page"),
    (MAP + "[x](../outside.md)\n", None, "README.md:2: ../outside.md leads out of the tree"),
    (MAP, {"extra.md": "# Extra\n"}, "README.md: docs/extra.md is not linked from the map"),
    (MAP, {"extra.md": "# Extra\n\n[back](../README.md#nowhere)\n"},
     "docs/extra.md:3: ../README.md#nowhere: no heading with that anchor"),
], ids=["missing page", "missing anchor", "repeat beyond the headings", "anchor on the same page",
        "anchor into a folder", "out of the tree", "page not in the map", "link from a page"])
def test_what_leads_nowhere_fails(tmp_path, readme, extra, fault):
    status, out = check(tmp_path, readme, extra=extra)
    assert status == 1
    assert fault in out.splitlines()
