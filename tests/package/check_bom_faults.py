"""Shows that check_bom.py finds what a wrong bill of materials gets wrong:
each case changes a good bill in one way, and the check must name it.

    check_bom_faults.py SCHEMA_DIR VERSION EPOCH COMMIT DEB ZIP

DEB is the tool's Debian package (an ELF tool that loads the C++ run-time),
ZIP a Windows zip (tolvdmi.exe, which has it linked in), each with its good
bill beside it.
"""
import copy
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_bom  # noqa: E402


def entry_of(bom, suffix):
    return next(d for d in bom["dependencies"] if d["ref"].endswith(suffix))


def component(bom, ref):
    return next(c for c in bom["components"] if c.get("bom-ref") == ref)


def drop(bom, suffix, name):
    """Takes the library NAME out of the dependencies of the binary whose
    path ends with SUFFIX."""
    entry = entry_of(bom, suffix)
    entry["dependsOn"] = [r for r in entry["dependsOn"] if component(bom, r).get("name") != name]


def first(bom, name):
    return next(c for c in bom["components"] if c.get("name") == name)


def add_linked(bom, suffix, name, like):
    """Adds to the binary at SUFFIX a part NAME linked in, copied from the
    component LIKE."""
    part = copy.deepcopy(first(bom, like))
    part.update({"name": name, "bom-ref": "linked:test:" + name})
    bom["components"].append(part)
    entry_of(bom, suffix)["dependsOn"].append(part["bom-ref"])


def set_property(c, value):
    for p in c["properties"]:
        if p["name"] == "tolvdmi:file":
            p["value"] = value
            return


# What is wrong | which artifact | the change | what the check must say.
CASES = [
    ("a file's hash", "deb", lambda b: b["components"][0]["hashes"][0].update(content="0" * 64),
     "not the artifact's bytes"),
    ("a file left out", "deb", lambda b: b["components"].pop(0), "file components"),
    ("another commit", "deb", lambda b: b["metadata"]["component"]["pedigree"]["commits"][0].update(uid="f" * 40),
     "wanted the source commit"),
    ("no commit", "zip", lambda b: b["metadata"]["component"].pop("pedigree"), "wanted the source commit"),
    ("a loaded library left out", "deb", lambda b: drop(b, "/bin/tolvdmi", "libgcc_s.so.1"), "says the bill"),
    ("nlohmann-json left out of the tool", "deb", lambda b: drop(b, "/bin/tolvdmi", "nlohmann-json"),
     "without nlohmann-json"),
    ("the statically linked C++ run-time left out", "zip", lambda b: drop(b, "/tolvdmi.exe", "libstdc++"),
     "neither loads nor links in libstdc++"),
    ("MinGW-w64's run-time left out", "zip", lambda b: drop(b, "/TOLVDMI.dll", "mingw-w64-crt"),
     "without MinGW-w64's run-time"),
    ("the C++ run-time linked in and loaded", "deb", lambda b: add_linked(b, "/bin/tolvdmi", "libstdc++",
                                                                         "glibc-startup"),
     "linked in and loaded"),
    ("a version not installed", "deb", lambda b: first(b, "glibc-startup").update(
        version="0.1", purl=first(b, "glibc-startup")["purl"].split("@")[0] + "@0.1?arch=amd64"),
     "is not installed here"),
    ("a file its package does not hold", "zip", lambda b: set_property(first(b, "libgcc"), "/usr/lib/libgcc.a"),
     "holds no /usr/lib/libgcc.a"),
    ("no purl", "deb", lambda b: first(b, "libc.so.6").pop("purl"), "purl None"),
    ("a library no binary uses", "deb", lambda b: b["components"].append(
        dict(first(b, "libc.so.6"), **{"bom-ref": "loaded:spare"})), "a library no binary depends on"),
    ("not the schema's", "zip", lambda b: b["components"][0].update(type="folder"), "schema:"),
]


def main():
    schema_dir, version, epoch, commit, deb, zip_path = sys.argv[1:]
    schema = check_bom.validator(schema_dir)
    artifacts = {"deb": deb, "zip": zip_path}
    good = {}
    for kind, path in artifacts.items():
        bom = check_bom.pairs_of(path, [])[0][0]
        with open(bom) as f:
            good[kind] = json.load(f)
        faults = []
        check_bom.check(schema, version, int(epoch), commit, bom, path, faults)
        if faults:
            print(f"the good bill of {path} fails: {faults}")
            return 1
    wrong = 0
    with tempfile.TemporaryDirectory() as scratch:
        for what, kind, change, wanted in CASES:
            bom = copy.deepcopy(good[kind])
            change(bom)
            path = os.path.join(scratch, "changed.cdx.json")
            with open(path, "w") as f:
                json.dump(bom, f)
            faults = []
            check_bom.check(schema, version, int(epoch), commit, path, artifacts[kind], faults)
            if not any(wanted in fault for fault in faults):
                print(f"check_bom.py missed {what}: wanted \"{wanted}\", it said {faults}")
                wrong += 1
    if wrong:
        return 1
    print("check_bom.py finds each fault of the table in a bill of materials")
    return 0


if __name__ == "__main__":
    sys.exit(main())
