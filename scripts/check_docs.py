#!/usr/bin/python3
"""Checks the documentation's links: every relative link in README.md and
docs/*.md leads to a file or folder of the tree, every #anchor to a heading of
its page, and every page of docs/ is linked from README.md, whose map is how a
reader finds it. Prints each fault as FILE:LINE: TEXT and ends with status 1
when there is any.

  /usr/bin/python3 scripts/check_docs.py [ROOT]
"""

import re
import sys
from pathlib import Path

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
INLINE_CODE = re.compile(r"`+[^`]*`+")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")
EXTERNAL = re.compile(r"^[a-z][a-z0-9+.-]*:", re.IGNORECASE)


def prose_lines(text):
    """Yields (number, line) for the lines outside fenced code blocks, where
    a '#' begins a comment and brackets are code, not links."""
    fenced = False
    for number, line in enumerate(text.splitlines(), start=1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def slug(heading):
    """The anchor a heading gets when the page is rendered: lower case,
    punctuation dropped (backticks included), spaces as hyphens."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page):
    found = set()
    seen = {}
    for _, line in prose_lines(page.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(1))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def links(page):
    for number, line in prose_lines(page.read_text(encoding="utf-8")):
        for match in LINK.finditer(INLINE_CODE.sub("", line)):
            yield number, match.group(1)


def link_faults(page, root, cache):
    for number, target in links(page):
        if EXTERNAL.match(target):
            continue
        path, _, anchor = target.partition("#")
        resolved = (page.parent / path).resolve() if path else page.resolve()
        where = f"{page.relative_to(root)}:{number}"
        if root not in resolved.parents and resolved != root:
            yield f"{where}: {target} leads out of the tree"
        elif not resolved.exists():
            yield f"{where}: {target}: no such file"
        elif anchor:
            if resolved.suffix != ".md" or resolved.is_dir():
                yield f"{where}: {target}: an anchor into a file that is no page"
                continue
            if resolved not in cache:
                cache[resolved] = anchors(resolved)
            if anchor not in cache[resolved]:
                yield f"{where}: {target}: no heading with that anchor"


def unmapped_pages(root, readme):
    linked = {(readme.parent / target.partition("#")[0]).resolve()
              for _, target in links(readme) if not EXTERNAL.match(target)}
    for page in sorted((root / "docs").glob("*.md")):
        if page.resolve() not in linked:
            yield f"README.md: docs/{page.name} is not linked from the map"


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent.parent).resolve()
    readme = root / "README.md"
    pages = [readme] + sorted((root / "docs").glob("*.md"))
    cache = {}
    faults = [fault for page in pages for fault in link_faults(page, root, cache)]
    faults += unmapped_pages(root, readme)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
