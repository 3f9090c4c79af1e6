"""The record types the tool keeps, as it states them: the type numbers of
the `records` line of `tolvdmi --help` ("types 0 to 15", "types 0 to 15 and
17"), which it takes from the reader's list of types, and the lists of
`tolvdmi records --json`, one per type in type order. A model of the records
takes the set from here, so that a type the reader learns and the model does
not fails loudly instead of going unchecked.
"""
import json
import os
import re
import subprocess
import tempfile

WINDOW_SIZE = 0x10000
NOT_LISTS = ("entry_point", "walk")


def numbers_in(help_text):
    """The type numbers of the help's `records` line, in order."""
    found = re.search(r"^\s*tolvdmi records\s.*every record, types (.*)$", help_text, re.M)
    if found is None:
        raise ValueError("tolvdmi --help has no line for records naming its types")
    numbers = []
    for run in re.split(r", | and ", found.group(1).strip()):
        first, _, last = run.partition(" to ")
        numbers.extend(range(int(first), int(last or first) + 1))
    return numbers


def list_names(records):
    """The record lists of a `records --json` document, in its order."""
    return [name for name in records if name not in NOT_LISTS]


def record_types(tool):
    """[(type number, list name)] of every type the tool keeps, in type order."""
    shown = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout
    with tempfile.TemporaryDirectory() as work:
        empty = os.path.join(work, "empty.bin")
        with open(empty, "wb") as f:
            f.write(bytes(WINDOW_SIZE))
        done = subprocess.run([tool, "records", "--json", "--image", empty], capture_output=True,
                              check=True)
    names = list_names(json.loads(done.stdout.decode("utf-8")))
    numbers = numbers_in(shown)
    if len(numbers) != len(names):
        raise ValueError("tolvdmi --help names the types %r, records --json the lists %r"
                         % (numbers, names))
    return list(zip(numbers, names))
