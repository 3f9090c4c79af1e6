#!/usr/bin/env python3
"""The tool's whole process in instructions, against dmidecode's.

    process.py TOOL REAL_DIR SAMPLES_DIR

Support staff and fleet agents run `tolvdmi` once per question, so what it
costs is the process's: the dynamic loader, the start, the read, the print.
Each run here is counted by valgrind's callgrind (instructions, Ir, from the
loader's first instruction to the exit; children not traced), which repeats
to the instruction where wall time on a shared machine does not.

- The real captured tables of REAL_DIR (when the folder is there), each as a
  dmidecode --dump-bin file made in a scratch folder as the differential test
  makes them: `TOOL records --dump FILE` against `dmidecode --from-dump FILE`.
- The sample windows of SAMPLES_DIR: `TOOL records --image FILE` against
  `dmidecode --from-dump` of the same window laid at F0000h of a memory file
  with its entry point at the start, as the differential test makes it. A
  window in which either finds no table is listed, not compared.

Goals, as ratios of the tool's instructions to dmidecode's: on the real
tables at most 0.7 on the median and 0.9 on any. The samples' tables hold a
few hundred bytes, so both processes are mostly the same start (about 179,000
instructions each, as `--version` shows): there the tool's is held to at
most dmidecode's on the median and 1.1 on any (docs/benchmarks.md says why).
Without dmidecode the counts are shown without ratios.
"""
import concurrent.futures
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "differential"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from differential import real_dumps  # noqa: E402
from dmidecode_reader import chosen_entry_point, table_address, write_memory_file  # noqa: E402

# (median, any) of the ratios of each set.
REAL_GOALS = (0.7, 0.9)
SAMPLE_GOALS = (1.0, 1.1)
WINDOW_SIZE = 0x10000
MEMORY_SIZE = 0x100000
ENVIRONMENT = dict(os.environ, LC_ALL="C")


def instructions(command, work):
    """Ir of the whole process COMMAND, which must exit 0."""
    out = tempfile.NamedTemporaryFile(dir=work, suffix=".callgrind", delete=False).name
    run = subprocess.run(["valgrind", "--tool=callgrind", "--trace-children=no",
                          "--callgrind-out-file=" + out, "--"] + command,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENVIRONMENT)
    if run.returncode != 0:
        raise RuntimeError("%s exited %d: %s" % (" ".join(command), run.returncode,
                                                 run.stderr.decode("latin-1")[-400:]))
    with open(out) as f:
        totals = re.search(r"^totals:\s+(\d+)", f.read(), re.M)
    os.unlink(out)
    if totals is None:
        raise RuntimeError("callgrind wrote no totals for " + " ".join(command))
    return int(totals.group(1))


def tool_reads_table(tool, source):
    """Whether `TOOL records` finds an entry point in SOURCE (--image FILE)."""
    out = subprocess.run([tool, "records", "--json"] + source, capture_output=True, env=ENVIRONMENT)
    return out.returncode == 0 and json.loads(out.stdout).get("entry_point") is not None


def sample_cases(tool, samples_dir, work):
    """(name, tool command, dmidecode file or None, why not compared)."""
    cases = []
    names = sorted(n for n in os.listdir(samples_dir) if n.endswith(".bin")) \
        if os.path.isdir(samples_dir) else []
    for name in names:
        path = os.path.join(samples_dir, name)
        with open(path, "rb") as f:
            window = f.read()
        label = "sample:" + name[:-4]
        if len(window) != WINDOW_SIZE:
            continue
        chosen = chosen_entry_point(window)
        why = None
        if not tool_reads_table(tool, ["--image", path]):
            why = "tolvdmi finds no table in it"
        elif chosen is None or table_address(chosen[1]) >= MEMORY_SIZE:
            why = "dmidecode finds no table in it"
        memory = None
        if why is None:
            memory = os.path.join(work, name[:-4] + ".mem")
            write_memory_file(window, memory, entry_at_start=True)
        cases.append((label, [tool, "records", "--image", path], memory, why))
    return cases


def real_cases(tool, real_dir, work):
    if not os.path.isdir(real_dir):
        return []
    return [("real:" + name[:-4], [tool, "records", "--dump", dump], dump, None)
            for name, dump in real_dumps(real_dir, work)]


START = "start"  # the case of each program's `--version`: its start and exit alone


def count(tool, cases, dmidecode, work):
    """{name: (tool Ir, dmidecode Ir or None)} for the cases compared, and
    for START."""
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        runs = [(START, [tool, "--version"], [dmidecode, "--version"])]
        runs += [(name, command, [dmidecode, "--from-dump", dump])
                 for name, command, dump, why in cases if why is None]
        for name, command, other in runs:
            jobs[name] = (pool.submit(instructions, command, work),
                          pool.submit(instructions, other, work) if dmidecode else None)
        return {name: (t.result(), d.result() if d else None) for name, (t, d) in jobs.items()}


def verdict(held):
    return "met" if held else "NOT MET"


def print_set(title, cases, counts, goals):
    print("\n%s, goal: at most %.1f of dmidecode's on the median, %.1f on any:" % ((title,) + goals))
    if not cases:
        print("  none found")
        return
    print("  %-36s %12s %12s %7s" % ("table", "tolvdmi Ir", "dmidecode Ir", "ratio"))
    ratios = []
    for name, _, _, why in cases:
        if why is not None:
            print("  %-36s not compared: %s" % (name, why))
            continue
        tool, other = counts[name]
        if other is None:
            print("  %-36s %12d %12s" % (name, tool, "-"))
            continue
        ratios.append(tool / other)
        print("  %-36s %12d %12d %7.2f" % (name, tool, other, ratios[-1]))
    if ratios:
        median, largest = statistics.median(ratios), max(ratios)
        print("  median ratio %.2f, goal <= %.1f: %s" % (median, goals[0], verdict(median <= goals[0])))
        print("  largest ratio %.2f, goal <= %.1f: %s" % (largest, goals[1], verdict(largest <= goals[1])))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tool, real_dir, samples_dir = sys.argv[1:]
    dmidecode = shutil.which("dmidecode") or next(
        (p for p in ("/usr/sbin/dmidecode", "/sbin/dmidecode") if os.access(p, os.X_OK)), None)
    with tempfile.TemporaryDirectory(prefix="tolvdmi-process-") as work:
        real = real_cases(tool, real_dir, work)
        samples = sample_cases(tool, samples_dir, work)
        counts = count(tool, real + samples, dmidecode, work)
        print("\n== Process instructions (callgrind Ir of the whole process, the loader's included)")
        print("tolvdmi: %s" % tool)
        if dmidecode:
            version = subprocess.run([dmidecode, "--version"], capture_output=True, text=True).stdout
            print("dmidecode %s: %s" % (version.strip(), dmidecode))
        else:
            print("dmidecode is not installed: counts without ratios (apt-get install dmidecode)")
        tool_start, other_start = counts[START]
        print("the start alone (--version): tolvdmi %d, dmidecode %s" % (
            tool_start, "-" if other_start is None else other_start))
        print_set("Real captured tables (records --dump, dmidecode --from-dump of the same file)", real,
                  counts, REAL_GOALS)
        print_set("Sample windows (records --image, dmidecode --from-dump of the window at F0000h)",
                  samples, counts, SAMPLE_GOALS)


if __name__ == "__main__":
    main()
