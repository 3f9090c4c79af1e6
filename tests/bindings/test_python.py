"""The Python binding against the real shared library.

Run inside tests/support/chosen_table.sh, so that the library reads a chosen
table, with the environment naming the library, the same table as a 64 KiB
image, and the tool that answers for that image:

    TOLVDMI_LIBRARY=.../libtolvdmi.so.3 TOLVDMI_IMAGE=.../window.bin \
    TOLVDMI_TOOL=.../tolvdmi python3 -m unittest tests/bindings/test_python.py

The tool reads the image with the same reader but links it statically and
calls the queries directly, so its answers are what the binding must give.
"""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "bindings", "python"))
import tolvdmi  # noqa: E402

LIBRARY = os.environ["TOLVDMI_LIBRARY"]
IMAGE = os.environ["TOLVDMI_IMAGE"]
TOOL = os.environ["TOLVDMI_TOOL"]

BOARD_TEXTS = ["DMI_GetMBManufacturer", "DMI_GetMBProduct", "DMI_GetMBVersion", "DMI_GetMBSerial"]
BIOS_TEXTS = ["DMI_GetBIOSVender", "DMI_GetBIOSVersion", "DMI_GetBIOSDate"]
CPU_TEXTS = ["DMI_GetCPUVendor", "DMI_GetMBSocket"]
NUMBERS = ["DMI_IsDMI20BIOS", "DMI_IsNoteBook", "DMI_GetCPUFamily", "DMI_GetCPUVoltage",
           "DMI_GetMBClock"]


def tool_json(command):
    output = subprocess.run([TOOL, command, "--json", "--image", IMAGE], check=True,
                            stdout=subprocess.PIPE).stdout
    return json.loads(output)


def fresh_library(test):
    """The library loaded from a copy of its own: a fresh instance, gate
    closed, whatever other tests have called."""
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder)
    copy = os.path.join(folder, "libtolvdmi-copy.so")
    shutil.copy(LIBRARY, copy)
    return tolvdmi.load(copy)


class Answers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.expected = tool_json("query")
        records = tool_json("records")
        gate = cls.expected["DMI_IsNOLTMB"] == 1
        central = any(p["ProcessorType"] == 3 for p in records["DMI_ProcessorInfo"])
        # Which text getters report success: the gate open and their record there.
        cls.succeeds = {name: gate and bool(records["DMI_BIOSInfo"]) for name in BIOS_TEXTS}
        cls.succeeds.update({name: gate for name in BOARD_TEXTS})
        cls.succeeds.update({name: gate and central for name in CPU_TEXTS})

    def test_every_method_after_the_gate(self):
        dmi = fresh_library(self)
        self.assertIs(dmi.DMI_IsNOLTMB(), self.expected["DMI_IsNOLTMB"] == 1)
        for name, succeeds in self.succeeds.items():
            with self.subTest(name):
                text = getattr(dmi, name)()
                if succeeds:
                    self.assertIsInstance(text, str)
                    self.assertEqual(text, self.expected[name])
                else:
                    self.assertIsNone(text)
        for name in NUMBERS:
            with self.subTest(name):
                value = getattr(dmi, name)()
                self.assertIs(type(value), int)
                self.assertEqual(value, self.expected[name])
        self.assertEqual(dmi.DMI_GetCPUVersion(), self.expected["DMI_GetCPUVersion"])
        cpu_id = dmi.DMI_GetCPUID()
        if self.expected["DMI_GetCPUInfo"] is None:
            self.assertIsNone(cpu_id)
        else:
            self.assertEqual(cpu_id, tuple(self.expected["DMI_GetCPUID"]))

    def test_the_processor_record(self):
        dmi = fresh_library(self)
        dmi.DMI_IsNOLTMB()
        expected = self.expected["DMI_GetCPUInfo"]
        info = dmi.DMI_GetCPUInfo()
        if expected is None:
            self.assertIsNone(info)
            return
        self.assertIsInstance(info, tolvdmi.DMI_CPUInfo)
        self.assertEqual(ctypes.sizeof(info), 113)
        self.assertEqual([name for name, _ in info._fields_], list(expected))
        for name, value in expected.items():
            with self.subTest(name):
                got = getattr(info, name)
                if isinstance(value, str):
                    got = got.decode("latin-1")
                self.assertEqual(got, value)

    def test_the_gate_is_closed_before_IsNOLTMB(self):
        dmi = fresh_library(self)
        for name in self.succeeds:
            with self.subTest(name):
                self.assertIsNone(getattr(dmi, name)())
        self.assertIsNone(dmi.DMI_GetCPUVersion())
        self.assertIsNone(dmi.DMI_GetCPUID())
        self.assertIsNone(dmi.DMI_GetCPUInfo())
        for name in ["DMI_GetCPUFamily", "DMI_GetCPUVoltage", "DMI_GetMBClock", "DMI_IsNoteBook"]:
            with self.subTest(name):
                self.assertEqual(getattr(dmi, name)(), 0)
        # The one answer that needs no gate.
        self.assertEqual(dmi.DMI_IsDMI20BIOS(), self.expected["DMI_IsDMI20BIOS"])


class Loading(unittest.TestCase):
    def test_a_missing_library_raises_OSError_naming_its_path(self):
        path = os.path.join(tempfile.gettempdir(), "no-such-folder", "libtolvdmi.so.3")
        with self.assertRaises(OSError) as raised:
            tolvdmi.load(path)
        self.assertIn(path, str(raised.exception))

    def test_without_a_path_it_loads_libtolvdmi_so_3_from_the_search_path(self):
        """The module of the source tree has no library beside it, so load()
        asks the loader for libtolvdmi.so.3: it gets the one first on the
        search path, whatever copy the machine has installed, and a file of
        that name there that is no library is the binding's OSError naming
        it (the loader stops at the first file of the name it finds)."""
        program = "\n".join([
            "import tolvdmi",
            "tolvdmi.load().DMI_IsDMI20BIOS()",
            "print(sorted({line.split()[-1] for line in open('/proc/self/maps')",
            "              if 'libtolvdmi' in line}))",
        ])
        environment = dict(os.environ, PYTHONPATH=os.path.join(SOURCE_DIR, "bindings", "python"))
        first = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, first)
        shutil.copy(LIBRARY, os.path.join(first, "libtolvdmi.so.3"))
        environment["LD_LIBRARY_PATH"] = first
        loaded = subprocess.run([sys.executable, "-c", program], check=True, env=environment,
                                stdout=subprocess.PIPE, universal_newlines=True)
        self.assertEqual(loaded.stdout, repr([os.path.join(first, "libtolvdmi.so.3")]) + "\n")

        with open(os.path.join(first, "libtolvdmi.so.3"), "w") as f:
            f.write("no library\n")
        failed = subprocess.run([sys.executable, "-c", program], env=environment,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                universal_newlines=True)
        self.assertNotEqual(failed.returncode, 0)
        self.assertIn("OSError: cannot load libtolvdmi.so.3: ", failed.stderr)
        self.assertIn(os.path.join(first, "libtolvdmi.so.3"), failed.stderr)


if __name__ == "__main__":
    unittest.main()
