#!/usr/bin/env python3
"""Makes the sample windows of samples/ from SeaBIOS running under QEMU.

For every machine of machines.py: boot SeaBIOS without a disk (it stops at
"No bootable device."), read physical F0000h-FFFFFh through QMP's pmemsave,
and keep only the entry points and the table at their offsets, every other
byte (the firmware's code) set to zero. When SeaBIOS put the table above
1 MiB, the table is read from there too and the window is rebuilt from it by
the window builder, through `tolvdmi --dump FILE save-window OUT`.

Every sample is then read back with the tool and checked against what its
machine was made to show. With no machine names, the whole set is made and
samples/README.md and samples/samples.json are written anew.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
import machines  # noqa: E402
from record_types import record_types  # noqa: E402

WINDOW_BASE = 0xF0000
WINDOW_SIZE = 0x10000
BOOT_TIMEOUT = 120


class Failure(Exception):
    pass


# --- entry points and tables in a captured window ----------------------------

def checksum_ok(data):
    return sum(data) & 0xFF == 0


def legacy_entry_point(window):
    """The first "_DMI_" on a 16-byte boundary, as TolvDmi's reader finds it:
    (offset, table address, table length), or None."""
    for off in range(0, WINDOW_SIZE - 15 + 1, 16):
        if window[off:off + 5] == b"_DMI_":
            length, address = struct.unpack_from("<HI", window, off + 6)
            return off, address, length
    return None


def entry_points(window):
    """Every entry point with a correct checksum on a 16-byte boundary:
    (offset, size, table address, table size)."""
    found = []
    for off in range(0, WINDOW_SIZE - 16 + 1, 16):
        head = window[off:off + 5]
        if head[:4] == b"_SM_":
            size = window[off + 5]
            if 0x1E <= size <= 0x1F and checksum_ok(window[off:off + size]):
                found.append((off, size, None, None))
        elif head == b"_SM3_":
            size = window[off + 6]
            if size >= 0x18 and checksum_ok(window[off:off + size]):
                table_max, address = struct.unpack_from("<IQ", window, off + 0x0C)
                found.append((off, size, address, table_max))
        elif head == b"_DMI_" and checksum_ok(window[off:off + 15]):
            length, address = struct.unpack_from("<HI", window, off + 6)
            found.append((off, 15, address, length))
    return found


def inside_window(address, size):
    return address >= WINDOW_BASE and address + size <= WINDOW_BASE + WINDOW_SIZE


def trim(window):
    """The window with only its entry points and their tables kept."""
    out = bytearray(WINDOW_SIZE)
    for off, size, address, table_size in entry_points(window):
        out[off:off + size] = window[off:off + size]
        if address is not None and inside_window(address, table_size):
            start = address - WINDOW_BASE
            out[start:start + table_size] = window[start:start + table_size]
    return bytes(out)


def structure_types(table):
    """The type of every structure of a table, framed as the reader frames it."""
    types, i = [], 0
    while i + 4 <= len(table) and table[i + 1] >= 4 and i + table[i + 1] <= len(table):
        end = table.find(b"\0\0", i + table[i + 1])
        if end < 0:
            break
        types.append(table[i])
        i = end + 2
    return types


def dump_file(window, table):
    """A dmidecode --dump-bin file of the capture: the entry point at 0 with
    its table address set to 20h, as dmidecode writes it, then the table."""
    for off, size, address, _ in entry_points(window):
        if window[off:off + 4] == b"_SM_":
            ep = bytearray(window[off:off + size])
            struct.pack_into("<I", ep, 0x18, 0x20)
            ep[0x15] = 0
            ep[0x15] = -sum(ep[0x10:0x1F]) & 0xFF
            ep[0x04] = 0
            ep[0x04] = -sum(ep) & 0xFF
            return bytes(ep).ljust(0x20, b"\0") + table
    raise Failure("no \"_SM_\" entry point to rebuild the window from")


# --- QEMU --------------------------------------------------------------------

class Qmp:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(30)
        self.sock.connect(str(path))
        self.stream = self.sock.makefile("rwb")
        self.read()  # the greeting
        self.command("qmp_capabilities")

    def read(self):
        line = self.stream.readline()
        if not line:
            raise Failure("QMP closed the connection")
        return json.loads(line)

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.stream.write(json.dumps(message).encode() + b"\n")
        self.stream.flush()
        while True:
            reply = self.read()
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise Failure("QMP %s: %s" % (name, reply["error"].get("desc")))

    def close(self):
        self.stream.close()
        self.sock.close()


def qemu_arguments(machine, work):
    """The machine's own QEMU arguments, files written into `work`."""
    args = ["-machine", machine["machine"], "-smp", machine["smp"]]
    for i, raw in enumerate(machine.get("raw", [])):
        path = work / ("raw%02d-type%d.bin" % (i, raw[0]))
        path.write_bytes(raw)
        args += ["-smbios", "file=" + str(path)]
    for name, content in machine.get("files", {}).items():
        (work / name).write_bytes(content)
    for setting in machine.get("smbios", []):
        args += ["-smbios", setting.replace("@", str(work) + "/")]
    return args


def shown_arguments(machine):
    """The arguments as the README shows them: raw files by name."""
    args = ["-machine", machine["machine"], "-smp", machine["smp"]]
    for i, raw in enumerate(machine.get("raw", [])):
        args += ["-smbios", "file=raw%02d-type%d.bin" % (i, raw[0])]
    for setting in machine.get("smbios", []):
        args += ["-smbios", setting.replace("@", "")]
    return args


def capture(machine, work):
    """Boots the machine and returns (window, table or None, SeaBIOS's line
    on where it put the table)."""
    log, qmp_path = work / "seabios.log", work / "qmp.sock"
    command = ["qemu-system-x86_64", "-accel", "tcg", "-m", "128", "-nodefaults",
               "-display", "none", "-serial", "none", "-monitor", "none",
               "-qmp", "unix:%s,server=on,wait=off" % qmp_path,
               "-chardev", "file,id=seabios,path=%s" % log,
               "-device", "isa-debugcon,iobase=0x402,chardev=seabios"]
    command += qemu_arguments(machine, work)
    qemu = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + BOOT_TIMEOUT
        while not (log.exists() and b"No bootable device" in log.read_bytes()):
            if qemu.poll() is not None:
                raise Failure("QEMU stopped: " + qemu.stderr.read().decode(errors="replace"))
            if time.monotonic() > deadline:
                raise Failure("SeaBIOS did not reach \"No bootable device\"")
            time.sleep(0.05)
        qmp = Qmp(qmp_path)
        qmp.command("pmemsave", val=WINDOW_BASE, size=WINDOW_SIZE,
                    filename=str(work / "window.raw"))
        window = (work / "window.raw").read_bytes()
        table = None
        legacy = legacy_entry_point(window)
        if legacy and not inside_window(legacy[1], legacy[2]):
            qmp.command("pmemsave", val=legacy[1], size=legacy[2],
                        filename=str(work / "table.raw"))
            table = (work / "table.raw").read_bytes()
        qmp.command("quit")
        qmp.close()
        qemu.wait(timeout=30)
    finally:
        if qemu.poll() is None:
            qemu.kill()
            qemu.wait()
    placed = [line for line in log.read_text(errors="replace").splitlines()
              if line.startswith("Copying SMBIOS")]
    return window, table, placed[0] if placed else ""


# --- checks with the tool ------------------------------------------------------

def tool_json(tool, *args):
    result = subprocess.run([tool, *args, "--json"], capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure("tolvdmi %s: %s" % (" ".join(args), result.stderr.strip()))
    return json.loads(result.stdout)


def lookup(document, path):
    node = document
    for part in path.split("."):
        if part == "#":
            return len(node)
        node = node[int(part)] if isinstance(node, list) else node[part]
    return node


def check_expectations(tool, sample, expect):
    seen = {"query": tool_json(tool, "query", "--image", str(sample)),
            "records": tool_json(tool, "records", "--image", str(sample))}
    for path, wanted in expect.items():
        try:
            got = lookup(seen, path)
        except (KeyError, IndexError, TypeError):
            got = "(missing)"
        if got != wanted:
            raise Failure("%s: %s is %r, the machine was made for %r" %
                          (sample.name, path, got, wanted))
    return seen["records"]


def check_counts(records, table, sample, tool):
    """Each type the tool keeps has as many records as the table has structures."""
    types = structure_types(table)
    for number, name in record_types(tool):
        if len(records[name]) != types.count(number):
            raise Failure("%s: %d records in %s, %d structures of type %d in the table" %
                          (sample.name, len(records[name]), name, types.count(number), number))


# --- one machine ----------------------------------------------------------------

def make_machine(machine, tool, out, scratch):
    """Makes the sample(s) of one machine; returns their manifest entries."""
    name = machine["name"]
    work = scratch / name
    work.mkdir()
    window, table, placed = capture(machine, work)
    samples = []
    legacy = legacy_entry_point(window)
    if table is None:
        sample = out / (name + ".bin")
        sample.write_bytes(trim(window))
        (work / "untrimmed.bin").write_bytes(window)
        untrimmed = tool_json(tool, "records", "--image", str(work / "untrimmed.bin"))
        records = check_expectations(tool, sample, machine.get("expect", {}))
        if records != untrimmed:
            raise Failure(name + ": the trimmed window reads differently from the capture")
        if legacy:
            start = legacy[1] - WINDOW_BASE
            check_counts(records, window[start:start + legacy[2]], sample, tool)
        samples.append((sample, "raw capture"))
    else:
        if machine.get("keep_raw"):
            sample = out / (name + "-raw.bin")
            sample.write_bytes(trim(window))
            records = check_expectations(tool, sample, {"records.DMI_BIOSInfo.#": 0})
            samples.append((sample, "raw capture, table above 1 MiB"))
        dump = work / "capture.dump-bin"
        dump.write_bytes(dump_file(window, table))
        sample = out / (name + ".bin")
        result = subprocess.run([tool, "--dump", str(dump), "save-window", str(sample)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise Failure("%s: rebuilding the window: %s" % (name, result.stderr.strip()))
        records = check_expectations(tool, sample, machine.get("expect", {}))
        check_counts(records, table, sample, tool)
        samples.append((sample, "rebuilt"))
    entries = []
    for sample, kind in samples:
        entries.append({
            "file": sample.name,
            "machine": name,
            "qemu": shown_arguments(machine),
            "raw_structures": [{"file": "raw%02d-type%d.bin" % (i, raw[0]), "type": raw[0],
                                "length": raw[1], "handle": raw[2] | raw[3] << 8,
                                "hex": raw.hex()} for i, raw in enumerate(machine.get("raw", []))],
            "files": {k: v.hex() for k, v in machine.get("files", {}).items()},
            "seabios": placed,
            "table_length": legacy[2] if legacy else None,
            "window": kind,
            "note": machine.get("note", ""),
            "expect": machine.get("expect", {}) if not sample.name.endswith("-raw.bin")
            else {"records.DMI_BIOSInfo.#": 0},
        })
    return entries


# --- README ---------------------------------------------------------------------

README_HEAD = """\
# Samples: BIOS windows of real firmware

Each file is a 64 KiB image of physical F0000h-FFFFFh taken from SeaBIOS
(Debian's `seabios` {seabios}) running under QEMU ({qemu}, TCG), with the
`-smbios` settings listed below. Read one with

    tolvdmi --image samples/FILE
    tolvdmi records --json --image samples/FILE

`scripts/make-samples.sh` makes them all again (it needs QEMU; the tests do
not): it boots each machine without a disk, lets SeaBIOS stop at "No bootable
device.", reads F0000h-FFFFFh with QMP's `pmemsave`, and keeps only the entry
points ("_SM_", "_DMI_", "_SM3_" on 16-byte boundaries, correct checksums) and
the table at their offsets: every other byte, the firmware's code, is zero.
The script checks that the trimmed window reads exactly as the whole capture
did, that every type has as many records as the table has structures, and
that the tool shows what each machine was made to show (`expect` in
`samples.json`, which also holds every raw structure's bytes).

Windows:
- **raw capture**: the table is where SeaBIOS put it. SeaBIOS copies a table
  of up to 600 bytes into the F-segment.
- **rebuilt**: SeaBIOS put the larger table above 1 MiB, where the legacy
  entry point's address points. The table was read from there and made into
  a window by the window builder (`tolvdmi --dump FILE save-window OUT`, from
  a file in dmidecode's `--dump-bin` layout), so the entry point is TolvDmi's
  own, at F0000h, with the table after it.
- **raw capture, table above 1 MiB**: the same machine as it really is: an
  entry point whose table lies outside the window, so no records.

Every machine runs with `-accel tcg -m 128 -nodefaults`. Raw structures
(`-smbios file=`, one structure per file) come first in QEMU's table, after
its type 0. A `-smp N,sockets=N` gives one processor structure per socket;
plain `-smp N` gives one, with N cores.

| file | window | QEMU settings | what it shows |
|---|---|---|---|
"""


def readme_row(entry):
    settings = " ".join(a if a.startswith("-") else "`%s`" % a.replace("|", "\\|")
                        for a in entry["qemu"])
    raw = ", ".join("type %d Length %02Xh" % (r["type"], r["length"])
                    for r in entry["raw_structures"])
    what = entry["note"] + (" (raw: %s)" % raw if raw else "")
    return "| `%s` | %s | %s | %s |\n" % (entry["file"], entry["window"],
                                         settings, what.replace("|", "\\|"))


def package_version(name):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                            capture_output=True, text=True)
    return result.stdout.strip() or "unknown"


def write_index(entries, out):
    head = README_HEAD.format(seabios=package_version("seabios"),
                              qemu=package_version("qemu-system-x86"))
    (out / "README.md").write_text(head + "".join(readme_row(e) for e in entries))
    (out / "samples.json").write_text(json.dumps(entries, indent=2) + "\n")


# --- main -------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the tolvdmi binary")
    parser.add_argument("--out", default="samples", help="where the samples go")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--list", action="store_true", help="list the machines and stop")
    parser.add_argument("names", nargs="*", help="only these machines (no index written)")
    args = parser.parse_args()
    if args.list:
        for m in machines.MACHINES:
            print("%-28s %s" % (m["name"], " ".join(shown_arguments(m))))
        return 0
    chosen = [m for m in machines.MACHINES if not args.names or m["name"] in args.names]
    unknown = set(args.names) - {m["name"] for m in machines.MACHINES}
    if unknown:
        print("make-samples: no such machine: " + ", ".join(sorted(unknown)), file=sys.stderr)
        return 2
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    tool = str(Path(args.tool).resolve())
    scratch = Path(tempfile.mkdtemp(prefix="tolvdmi-samples-"))
    failed = False
    results = {}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {pool.submit(make_machine, m, tool, out, scratch): m["name"]
                       for m in chosen}
            for future in concurrent.futures.as_completed(futures):
                name = futures[future]
                try:
                    results[name] = future.result()
                    print("  %-28s %s" % (name, ", ".join(e["file"] for e in results[name])))
                except Failure as error:
                    failed = True
                    print("make-samples: %s: %s" % (name, error), file=sys.stderr)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failed:
        return 1
    if not args.names:
        write_index([e for m in chosen for e in results[m["name"]]], out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
