"""Writes CALLERS.txt, what a caller of TolvDmi must know without the
repository, from the two places it is written: the README's section "What
every caller must know" and docs/failures.md up to the end of its table of
cases (the paragraph after it is about this project's tests).

    callers_text.py SOURCE_DIR VERSION OUTPUT

A heading or table that cannot be found ends the run with an error, so that
a renamed section never gives a package without it.
"""
import os
import re
import sys

CALLERS_SECTION = "What every caller must know"
CASES_SECTION = "The cases"
FAILURES = "docs/failures.md"


def section(lines, title, path):
    """The lines of the "## title" section of a Markdown file, without its heading."""
    heading = "## " + title
    if heading not in lines:
        sys.exit(f"callers_text.py: {path} has no section \"{title}\"")
    start = lines.index(heading) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start:end]


def through_cases_table(lines, path):
    """The lines of docs/failures.md up to the last row of the table of cases."""
    start = lines.index("## " + CASES_SECTION) if "## " + CASES_SECTION in lines else -1
    rows = [i for i in range(max(start, 0), len(lines)) if lines[i].startswith("|")]
    if start < 0 or not rows:
        sys.exit(f"callers_text.py: {path} has no table in \"{CASES_SECTION}\"")
    end = rows[0]
    while end < len(lines) and lines[end].startswith("|"):
        end += 1
    return lines[:end]


def plain(lines):
    """Markdown made plain text: headings underlined, links as their text
    (the link to docs/failures.md names its part of this file)."""
    out = []
    for line in lines:
        line = re.sub(r"\[[^\]]*\]\(" + re.escape(FAILURES) + r"\)",
                      "the part \"When the system below fails\" below", line)
        line = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", line)
        heading = re.match(r"(#+) (.*)", line)
        if heading:
            title = heading.group(2)
            out += [title, ("=" if len(heading.group(1)) == 1 else "-") * len(title)]
        else:
            out.append(line)
    return out


def callers_text(source, version):
    """The text of CALLERS.txt."""
    def read(name):
        with open(os.path.join(source, name), encoding="utf-8") as f:
            return f.read().splitlines()

    callers = section(read("README.md"), CALLERS_SECTION, "README.md")
    failures = through_cases_table(read(FAILURES), FAILURES)
    title = f"TolvDmi {version}: what every caller must know"
    text = [title, "=" * len(title)] + callers
    while text[-1] == "":
        text.pop()
    return "\n".join(plain(text) + [""] + plain(failures)) + "\n"


def main():
    source, version, output = sys.argv[1:]
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(callers_text(source, version))


if __name__ == "__main__":
    main()
