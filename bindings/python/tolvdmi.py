r"""TolvDmi for Python: the eighteen exports of TOLVDMI.dll through ctypes.

Needs TOLVDMI.dll and TolvHwIo.dll side by side (a Python of the DLL's
bitness: 32-bit for the 32-bit DLL), or libtolvdmi.so.3 on Linux.
load() without a path takes the library this module came with: the one
beside it (the wheel's tolvdmi/ folder), else the one of the release package
it was unpacked from (bin/TOLVDMI.dll of the zip, lib/libtolvdmi.so.3 of the
tar, this module being bindings/python/tolvdmi.py there). Where there is
neither, it asks the system's search: on Windows a bare "TOLVDMI.dll" is
looked for neither in the current folder nor on PATH (Python 3.8 and
later), so give load() the path or use os.add_dll_directory; on Linux
libtolvdmi.so.3 is found as the loader finds it (LD_LIBRARY_PATH,
ldconfig's folders).
From an unpacked package, put its bindings/python folder on the module path
first: PYTHONPATH=DIR/bindings/python, or in the program
sys.path.insert(0, r"DIR\bindings\python").

Call DMI_IsNOLTMB first: until it has returned True every getter fails
(None, 0); only DMI_IsDMI20BIOS answers without it.

    import tolvdmi
    dmi = tolvdmi.load()                  # or tolvdmi.load(r"C:\App\TOLVDMI.dll")
    if dmi.DMI_IsNOLTMB(): print(dmi.DMI_GetBIOSVersion(), dmi.DMI_GetMBClock())

Results: DMI_IsNOLTMB a bool; the text getters a str (each byte one
character, ISO 8859-1) or None when the getter failed; DMI_GetCPUVersion a
str or None; DMI_GetCPUID a (low, high) tuple or None; DMI_GetCPUInfo a copy
of the library's record as a DMI_CPUInfo structure or None; the rest int.
"""

import ctypes
import os
import sys

__all__ = ["DMI_CPUInfo", "TolvDmi", "load"]

# A text getter is told no size; 64 KiB holds any text the BIOS area can.
_BUFFER_SIZE = 65536


class DMI_CPUInfo(ctypes.Structure):
    """The central processor at a glance: 113 bytes, byte-packed, the
    library's own field names. The texts are bytes, cut at their NUL."""

    _pack_ = 1
    _fields_ = [
        ("Type", ctypes.c_uint8),
        ("Length", ctypes.c_uint8),
        ("Handle", ctypes.c_uint16),
        ("SocketDesignation", ctypes.c_char * 30),
        ("ProcessorType", ctypes.c_uint8),
        ("ProcessorFamily", ctypes.c_uint8),
        ("ProcessorManufacturer", ctypes.c_char * 30),
        ("ProcessorIdLow", ctypes.c_uint32),
        ("ProcessorIdHigh", ctypes.c_uint32),
        ("ProcessorVersion", ctypes.c_char * 30),
        ("Voltage", ctypes.c_uint8),
        ("ExternalClock", ctypes.c_uint16),
        ("MaxSpeed", ctypes.c_uint16),
        ("CurrentSpeed", ctypes.c_uint16),
        ("Status", ctypes.c_uint8),
        ("ProcessorUpgrade", ctypes.c_uint8),
    ]


assert ctypes.sizeof(DMI_CPUInfo) == 113

_TEXT_GETTERS = (
    "DMI_GetBIOSVender",
    "DMI_GetBIOSVersion",
    "DMI_GetBIOSDate",
    "DMI_GetMBManufacturer",
    "DMI_GetMBProduct",
    "DMI_GetMBVersion",
    "DMI_GetMBSerial",
    "DMI_GetCPUVendor",
    "DMI_GetMBSocket",
)

# name: (result type, argument types), as the C header declares them.
_SIGNATURES = {
    "DMI_IsNOLTMB": (ctypes.c_int32, []),
    "DMI_IsDMI20BIOS": (ctypes.c_int32, []),
    "DMI_GetCPUVersion": (ctypes.c_void_p, []),
    "DMI_GetCPUFamily": (ctypes.c_uint8, []),
    "DMI_GetCPUVoltage": (ctypes.c_uint8, []),
    "DMI_GetCPUID": (ctypes.c_int32, [ctypes.POINTER(ctypes.c_uint32)]),
    "DMI_GetMBClock": (ctypes.c_uint16, []),
    "DMI_GetCPUInfo": (ctypes.c_void_p, []),
    "DMI_IsNoteBook": (ctypes.c_int32, []),
}
_SIGNATURES.update({name: (ctypes.c_int32, [ctypes.c_char_p]) for name in _TEXT_GETTERS})


def _text_getter(name):
    def getter(self):
        buffer = ctypes.create_string_buffer(_BUFFER_SIZE)
        if not getattr(self._library, name)(buffer):
            return None
        return buffer.value.decode("latin-1")

    getter.__name__ = name
    return getter


class TolvDmi:
    """One loaded library; one method per export, named as the export."""

    def __init__(self, library):
        self._library = library
        for name, (result, arguments) in _SIGNATURES.items():
            export = getattr(library, name)
            export.restype = result
            export.argtypes = arguments

    def DMI_IsNOLTMB(self):
        return self._library.DMI_IsNOLTMB() != 0

    def DMI_IsDMI20BIOS(self):
        return self._library.DMI_IsDMI20BIOS()

    def DMI_IsNoteBook(self):
        return self._library.DMI_IsNoteBook()

    DMI_GetBIOSVender = _text_getter("DMI_GetBIOSVender")
    DMI_GetBIOSVersion = _text_getter("DMI_GetBIOSVersion")
    DMI_GetBIOSDate = _text_getter("DMI_GetBIOSDate")
    DMI_GetMBManufacturer = _text_getter("DMI_GetMBManufacturer")
    DMI_GetMBProduct = _text_getter("DMI_GetMBProduct")
    DMI_GetMBVersion = _text_getter("DMI_GetMBVersion")
    DMI_GetMBSerial = _text_getter("DMI_GetMBSerial")
    DMI_GetCPUVendor = _text_getter("DMI_GetCPUVendor")
    DMI_GetMBSocket = _text_getter("DMI_GetMBSocket")

    def DMI_GetCPUVersion(self):
        # The text lives in the library's window: copied, never freed here.
        address = self._library.DMI_GetCPUVersion()
        if not address:
            return None
        return ctypes.string_at(address).decode("latin-1")

    def DMI_GetCPUFamily(self):
        return self._library.DMI_GetCPUFamily()

    def DMI_GetCPUVoltage(self):
        return self._library.DMI_GetCPUVoltage()

    def DMI_GetCPUID(self):
        words = (ctypes.c_uint32 * 2)()
        if not self._library.DMI_GetCPUID(words):
            return None
        return (words[0], words[1])

    def DMI_GetMBClock(self):
        return self._library.DMI_GetMBClock()

    def DMI_GetCPUInfo(self):
        # The library refills its one record on every call: hand out a copy.
        address = self._library.DMI_GetCPUInfo()
        if not address:
            return None
        return DMI_CPUInfo.from_buffer_copy(ctypes.string_at(address, ctypes.sizeof(DMI_CPUInfo)))


def _carried_library(name, package_folder):
    """The library that came with this module: NAME beside it, else in
    PACKAGE_FOLDER of the release package whose bindings/python/ holds it;
    None when neither is there."""
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.join(here, os.pardir, os.pardir, package_folder)):
        path = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(path):
            return path
    return None


def load(path=None):
    """Loads the library and returns a TolvDmi: the file at path, else the
    library this module came with (beside it, or in its release package),
    else TOLVDMI.dll on Windows, libtolvdmi.so.3 elsewhere, as the system
    finds it. Raises OSError naming the path when it cannot be loaded."""
    windows = sys.platform == "win32"
    if path is None:
        name, package_folder = ("TOLVDMI.dll", "bin") if windows else ("libtolvdmi.so.3", "lib")
        path = _carried_library(name, package_folder) or name
    loader = ctypes.WinDLL if windows else ctypes.CDLL
    try:
        library = loader(str(path))
    except OSError as error:
        raise OSError(f"cannot load {path}: {error}") from error
    return TolvDmi(library)
