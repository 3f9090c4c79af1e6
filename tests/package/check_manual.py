#!/usr/bin/env python3
"""The tool's manual page, rendered, against README.md's table of notes.

    check_manual.py RENDERED README

RENDERED is the page as `groff -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou` lays
it out: every paragraph on one line, nothing hyphenated, no bold. Each row of
README.md's table of notes must be two items of the page, one after the
other, as `tolvdmi --help` shows them: the note's whole text on one, and
its cause on the next, indented further. The usage lines stand at one
indent, each with its description.
"""
import re
import sys


def readme_notes(path):
    """(note, cause) of every row of README.md's table of notes, code spans
    taken as plain text."""
    rows = []
    with open(path, encoding="utf-8") as readme:
        lines = iter(readme.read().splitlines())
    for line in lines:
        if line == "| note | cause |":
            next(lines)  # |---|---|
            break
    for line in lines:
        if not line.startswith("| "):
            break
        note, cause = line[2:-2].replace("`", "").split(" | ", 1)
        rows.append((note, cause))
    return rows


def items(path):
    """(indent, text) of every non-empty line of the rendered page."""
    out = []
    with open(path, encoding="utf-8") as page:
        for line in page.read().splitlines():
            if line.strip():
                out.append((len(line) - len(line.lstrip(" ")), line.strip()))
    return out


def main():
    rendered, readme = sys.argv[1:]
    page = items(rendered)
    texts = [text for _, text in page]
    faults = []
    rows = readme_notes(readme)
    if not rows:
        faults.append("README.md has no table of notes")
    for note, cause in rows:
        if note not in texts:
            near = [t for t in texts if t.startswith(note[:30])]
            faults.append("the note %r is no item of its own (items beginning alike: %r)"
                          % (note, near))
            continue
        at = texts.index(note)
        if at + 1 >= len(page) or page[at + 1][1] != cause:
            faults.append("the note %r is not followed by its cause %r" % (note, cause))
        elif page[at + 1][0] <= page[at][0]:
            faults.append("the cause of %r is not indented under it" % note)
    usage = [(indent, text) for indent, text in page
             if re.match(r"tolvdmi( |$)", text) and "TOLVDMI(1)" not in text]
    if len({indent for indent, _ in usage}) != 1:
        faults.append("the usage lines stand at different indents: %r" % usage)
    for fault in faults:
        print("manual page: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
