#!/usr/bin/env python3
"""Differential test: tolvdmi against dmidecode on firmware windows.

For every window (the samples, the test kit's broken BIOSes, the windows
tolvdmi builds from the real tables' dumps, and the window tolvdmi.exe saves
under Wine), dmidecode reads
the same bytes as physical memory and this script compares, for every
structure of the types the tool keeps (as `tolvdmi --help` and `records
--json` state them; a type records_model.py does not model fails the run):

- the entry point (table address, length, structure count, revision, and
  whether its checksum is right: where dmidecode refuses a "_DMI_" entry
  point for its checksum, which TolvDmi reads all the same, dmidecode reads
  the window with that checksum made right);
- the walk: the whole structures dmidecode decoded (up to the count the entry
  point announces), and its complaints of a Length below 4 and of a count the
  table does not reach;
- the structures of each type, by handle and in table order;
- every field of every record against dmidecode's raw bytes of the
  structure (-u), by the rules our records keep (fixed offsets, 0 beyond
  Length, null for a string number outside the structure's own texts);
- every field that dmidecode's decoded listing also shows;
- the eighteen answers of `tolvdmi query` against the rules of the queries.

Where dmidecode and we differ and we are right, expected_differences.py says
why. Any other difference fails the window.
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from public_header import exports  # noqa: E402
from dmidecode_reader import (
    chosen_entry_point, efi_hides_memory, legacy_anchor, legacy_checksum_ok, make_dump_bin,
    read_output, read_window, with_legacy_checksum_right,
)
from expected_differences import EXPECTED_DIFFERENCES
from query_model import expected_answers, shown_answers
from record_types import list_names, record_types  # noqa: E402
from records_model import RECORDS, decoded_checks, expected_record, model_faults

WINDOW_SIZE = 0x10000
MISSING = "<missing>"
QUERY_NAMES = list(exports())  # in ordinal order


@dataclass
class Difference:
    scope: str  # "entry point", "structure", "table", "queries", "window builder"
    key: str  # the bytes it concerns, hex: a structure's formatted area, an entry point
    what: str
    dmidecode: object
    ours: object
    why: str = None  # set when the table of expected differences explains it


@dataclass
class Result:
    name: str
    structures: int = 0
    checks: int = 0
    differences: list = field(default_factory=list)
    error: str = None
    table: object = None  # dmidecode's reading of the window

    def check(self, scope, key, what, dmidecode, ours):
        self.checks += 1
        if dmidecode != ours:
            self.differences.append(Difference(scope, key, what, dmidecode, ours))

    def unexplained(self):
        return [d for d in self.differences if d.why is None]


class ToolError(Exception):
    pass


def tool_json(tool, command, window_path):
    """The JSON output of `tolvdmi COMMAND --json --image WINDOW`."""
    args = [tool, command, "--json", "--image", window_path]
    done = subprocess.run(args, capture_output=True, check=False, timeout=120)
    if done.returncode != 0:
        raise ToolError("%s: exit %d: %s" % (" ".join(args), done.returncode,
                                            done.stderr.decode("latin-1").strip()))
    return json.loads(done.stdout.decode("utf-8"))


# --- comparisons ------------------------------------------------------------


def compare_entry_point(r, window, table, entry):
    """Checks our entry point against dmidecode's. Returns the structures we
    must have read (dmidecode's, or none) and the revision the DMI 2.0
    question is answered from."""
    chosen = chosen_entry_point(window)
    key = chosen[1].hex() if chosen else ""
    if table.kind is None:
        r.check("entry point", key, "entry point", None, entry and entry["Anchor"])
        return [], None
    if table.kind == "SMBIOS 3":
        # Only "_SM3_": we look for "_DMI_" alone, so nothing of it is ours.
        r.check("entry point", key, "entry point", "SMBIOS %d.%d" % table.version,
                entry and entry["Anchor"])
        return ([], None) if entry is None else (table.structures, table.version)
    if entry is None:
        r.check("entry point", key, "entry point", "%s %d.%d" % ((table.kind,) + table.version), None)
        return [], None
    r.check("entry point", key, "TableAddress", table.table_address, entry["TableAddress"])
    if table.structure_count is not None:
        r.check("entry point", key, "TableLength", table.table_length, entry["TableLength"])
        r.check("entry point", key, "NumberOfStructures", table.structure_count,
                entry["NumberOfStructures"])
    major, minor = table.version
    r.check("entry point", key, "BCDRevision", major << 4 | minor, entry["BCDRevision"])
    return (table.structures if table.table_read else []), table.version


def compare_walk(r, table, records):
    """Our walk against dmidecode's, where both read the same table: the whole
    structures it decoded (it stops at the count the entry point announces,
    when there is one), a structure of Length below 4 before that count, which
    it calls broken, and a count a whole table does not reach, which it calls
    wrong."""
    entry, walk = records.get("entry_point"), records.get("walk")
    if (entry is None or walk is None or not table.table_read or table.kind == "SMBIOS 3"
            or table.table_address != entry["TableAddress"]):
        return
    read, announced, stopped = walk["read"], walk["announced"], walk["stopped"]
    whole = [s for s in table.structures if not s.truncated]
    r.check("walk", "", "whole structures", len(whole), min(read, announced) if announced else read)
    if stopped is not None and stopped["reason"] == "length-below-4" and (
            not announced or stopped["index"] < announced):
        r.check("walk", "", "a Length below 4 stops the walk", True,
                "Invalid entry length" in table.errors)
    if stopped is None and announced > read:
        r.check("walk", "", "the count the table does not reach", True,
                "Wrong DMI structures count: %d announced, only %d decoded" % (announced, read)
                in table.errors)


def decoded_for(table, structures):
    """Each whole structure with dmidecode's decoded listing of it (both
    outputs come from one walk, so they go in step), or None."""
    listings = {id(s): d for s, d in zip(table.structures, table.decoded)
                if (d.handle, d.type) == (s.handle, s.type)}
    return [(s, listings.get(id(s))) for s in structures if not s.truncated]


def compare_records(r, pairs, records, kept):
    r.check("table", "", "record lists (records_model.py's, and the tool's)",
            [name for _, name in kept], list_names(records))
    for t, list_name in kept:
        theirs = [(s, d) for s, d in pairs if s.type == t]
        ours = records.get(list_name, MISSING)
        if ours == MISSING:
            r.check("table", "", list_name, "present", MISSING)
            continue
        r.check("table", "", list_name + " handles", [s.handle for s, _ in theirs],
                [rec["Handle"] for rec in ours])
        for i, ((s, d), rec) in enumerate(zip(theirs, ours)):
            key = s.data.hex()
            where = "%s[%d]" % (list_name, i)
            expected = expected_record(s)
            for name in list(expected) + [n for n in rec if n not in expected]:
                r.check("structure", key, where + "." + name, expected.get(name, MISSING),
                        rec.get(name, MISSING))
            if d is not None:
                for what, shown, ours_shown in decoded_checks(s, d, rec):
                    r.check("structure", key, "%s %s (decoded)" % (where, what), shown, ours_shown)


def compare_answers(r, pairs, revision, answers):
    expected = expected_answers(pairs, revision)
    ours = shown_answers(answers)
    for name in QUERY_NAMES + [n for n in ours if n not in QUERY_NAMES]:
        r.check("queries", "", name, expected.get(name, MISSING), ours.get(name, MISSING))


def explain(differences):
    for d in differences:
        for e in EXPECTED_DIFFERENCES:
            if e["scope"] == d.scope and e["bytes"] == d.key and e["what"] in (None, d.what):
                d.why = e["why"]
                e["seen"] = True
                break


def compare_window(name, path, tool, work, use_dump_file, kept):
    r = Result(name)
    try:
        with open(path, "rb") as f:
            window = f.read()
        if len(window) != WINDOW_SIZE:
            raise ToolError("%s: %d bytes, not a 64 KiB window" % (path, len(window)))
        records = tool_json(tool, "records", path)
        answers = tool_json(tool, "query", path)
        # The entry point TolvDmi reads, whatever its checksum; dmidecode reads
        # it only with its checksum right.
        legacy = legacy_anchor(window)
        if legacy is not None and records.get("entry_point") is not None:
            right = legacy_checksum_ok(window, legacy)
            r.check("entry point", window[legacy : legacy + 15].hex(), "checksum_valid", right,
                    records["entry_point"].get("checksum_valid"))
            if not right:
                window = with_legacy_checksum_right(window, legacy)
        table = r.table = read_window(window, work, "window", use_dump_file)
    except (ToolError, OSError, ValueError, subprocess.TimeoutExpired) as e:
        r.error = str(e)
        return r
    structures, revision = compare_entry_point(r, window, table, records.get("entry_point"))
    compare_walk(r, table, records)
    pairs = decoded_for(table, structures)
    r.structures = len(pairs)
    compare_records(r, pairs, records, kept)
    compare_answers(r, pairs, revision, answers)
    explain(r.differences)
    return r


def compare_builder(r, dump_path):
    """The window built from a dump holds the dump's structures, byte for
    byte, as dmidecode reads both (whole structures only, when the table is
    larger than the window)."""
    dumped = [frame(s) for s in read_output(["--from-dump", dump_path]).structures]
    held = [frame(s) for s in r.table.structures]
    r.check("window builder", "", "structures kept", dumped[: len(held)], held)
    r.check("window builder", "", "any structure kept", len(dumped) > 0, len(held) > 0)


def frame(s):
    return (s.handle, s.type, s.length, s.data, s.strings)


# --- the windows ------------------------------------------------------------


def real_dumps(real_dir, work):
    """dmidecode --dump-bin files of the real tables, as tolvdmi --dump reads them."""
    out = []
    for name in sorted(os.listdir(real_dir)):
        path = os.path.join(real_dir, name)
        with open(path, "rb") as f:
            data = f.read()
        if data.startswith(b"_SM_") or data.startswith(b"_SM3_"):
            out.append((name, path))
            continue
        dump = os.path.join(work, name + ".dump")
        if name.endswith("-rsmb.bin"):  # GetSystemFirmwareTable('RSMB'): 8-byte header
            make_dump_bin(data[8:], (data[1], data[2]), dump)
        elif name.endswith("-raw-table.bin"):
            make_dump_bin(data, (3, 0), dump)
        else:
            continue
        out.append((name, dump))
    return out


# The settings of every Wine run of the tests, one NAME=VALUE a line.
WINE_SETTINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "win32", "wine.env")


def wine_environment(prefix):
    env = dict(os.environ, WINEARCH="win32")
    with open(WINE_SETTINGS) as settings:
        for line in settings:
            line = line.strip()
            if line and not line.startswith("#"):
                name, _, value = line.partition("=")
                env[name] = value
    if prefix:
        env["WINEPREFIX"] = os.path.abspath(prefix)
    return env


def save_window(command, path, dump=None, env=None):
    """Runs `save-window` of a tolvdmi, in the folder of `path` and with
    relative file names (tolvdmi.exe would take an absolute POSIX path for a
    Windows-style option). Returns None, or why it saved nothing."""
    folder = os.path.dirname(path)
    source = []
    if dump is not None:
        if os.path.dirname(os.path.abspath(dump)) != os.path.abspath(folder):
            shutil.copy(dump, folder)
        source = ["--dump", os.path.basename(dump)]
    done = subprocess.run(command + source + ["save-window", os.path.basename(path)], cwd=folder,
                          capture_output=True, env=env, check=False, timeout=240)
    if done.returncode == 0 and os.path.exists(path):
        return None
    lines = done.stderr.decode("latin-1").strip().splitlines()
    return lines[-1] if lines else "exit %d" % done.returncode


def broken_windows(work):
    """The test kit's broken BIOSes: (name, window file)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "scripts", "package", "testkit"))
    import windows as kit  # noqa: E402
    out = []
    for name, source, _ in kit.CASES:
        if source == "broken":
            path = os.path.join(work, name + ".bin")
            with open(path, "wb") as f:
                f.write(kit.broken_image(name))
            out.append(("testkit/" + name + ".bin", path))
    return out


def collect_windows(args, work):
    """(name, window file, the dump it was built from or None), and notes on
    the windows left out."""
    windows, notes = [], []
    if os.path.isdir(args.samples):
        for name in sorted(os.listdir(args.samples)):
            if name.endswith(".bin"):
                windows.append(("samples/" + name, os.path.join(args.samples, name), None))
    for name, path in broken_windows(work):
        windows.append((name, path, None))
    real = args.real and os.path.isdir(args.real)
    dumps = real_dumps(args.real, work) if real else []
    if not real:
        notes.append("no real tables in %s; their windows are skipped"
                     % (args.real or "(no --real FOLDER given)"))
    builders = [("tolvdmi", [os.path.abspath(args.tool)], None)]
    if args.exe and shutil.which("wine"):
        env = wine_environment(args.wineprefix)
        builders.append(("tolvdmi.exe", ["wine", os.path.abspath(args.exe)], env))
        path = os.path.join(work, "wine-machine.bin")
        why = save_window(builders[-1][1], path, env=env)
        if why is None:
            windows.append(("wine: tolvdmi.exe save-window of the machine", path, None))
        else:
            notes.append("tolvdmi.exe under Wine saved no window of this machine: " + why)
    else:
        notes.append("no win32 build of tolvdmi.exe (or no Wine); the Wine windows are skipped")
    for builder, command, env in builders:
        for name, dump in dumps:
            path = os.path.join(work, "%s-%s.window" % (builder, name))
            why = save_window(command, path, dump, env)
            label = "real/%s (%s --dump, save-window)" % (name, builder)
            windows.append((label, path, dump) if why is None else (label, None, why))
    return windows, notes


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the native tolvdmi")
    parser.add_argument("--samples", default=os.path.join(root, "samples"))
    parser.add_argument("--real", help="the folder of the real tables (scripts/lib/real_fixtures.sh "
                        "names it), used when it exists")
    parser.add_argument("--exe", help="tolvdmi.exe, run under Wine when given")
    parser.add_argument("--wineprefix", help="the Wine prefix of the win32 build")
    parser.add_argument("--dmidecode-from-dump", action="store_true",
                        help="read windows with --from-dump even where -d would work")
    parser.add_argument("-v", "--verbose", action="store_true", help="show explained differences")
    args = parser.parse_args()

    use_dump_file = args.dmidecode_from_dump or efi_hides_memory()
    if use_dump_file:
        print("note: dmidecode reads each window with --from-dump after the entry point its own "
              "scan takes (on this machine -d would follow the EFI system table)")
    # The types the tool keeps, each of which the model must know.
    kept = record_types(args.tool)
    faults = model_faults(kept)
    for fault in faults:
        print("FAIL  record types: " + fault)
    kept = [(number, name) for number, name in kept if number in RECORDS]
    work = tempfile.mkdtemp(prefix="tolvdmi-differential-")
    results = []
    distinct = set()
    try:
        windows, notes = collect_windows(args, work)
        for note in notes:
            print("note: " + note)
        for name, path, dump in windows:
            if path is None:
                r = Result(name, error="save-window failed: " + dump)
            else:
                r = compare_window(name, path, args.tool, work, use_dump_file, kept)
                if dump is not None and r.table is not None:
                    compare_builder(r, dump)
                    explain(r.differences)
                if r.error is None:
                    with open(path, "rb") as f:
                        distinct.add(hashlib.sha256(f.read()).hexdigest())
            report(r, args.verbose)
            results.append(r)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    failed = sum(1 for r in results if r.error or r.unexplained())
    checks = sum(r.checks for r in results)
    explained = sum(len(r.differences) - len(r.unexplained()) for r in results)
    for e in EXPECTED_DIFFERENCES:
        if not e.get("seen"):
            print("note: no window shows the expected difference of %s %s" % (e["scope"], e["bytes"]))
    print("%d windows (%d distinct), %d checks, %d explained differences"
          % (len(results), len(distinct), checks, explained))
    print("%d passed, %d failed" % (len(results) - failed, failed))
    if faults:
        print("the model of the records lacks what the tool keeps: %d fault(s) above" % len(faults))
    return 1 if failed or faults or not results else 0


def report(r, verbose):
    if r.error:
        print("FAIL  %s: %s" % (r.name, r.error))
        return
    bad = r.unexplained()
    explained = len(r.differences) - len(bad)
    note = ", %d explained" % explained if explained else ""
    print("%s  %s: %d structures, %d checks%s" % ("FAIL" if bad else "ok  ", r.name, r.structures,
                                                    r.checks, note))
    for d in r.differences:
        if d.why is None or verbose:
            print("      %s %s: %s: dmidecode %r, tolvdmi %r%s" % (
                d.scope, d.key, d.what, d.dmidecode, d.ours,
                "" if d.why is None else "\n        expected: " + d.why))


if __name__ == "__main__":
    sys.exit(main())
