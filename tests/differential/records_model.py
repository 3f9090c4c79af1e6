"""What our records must hold for a structure, derived from dmidecode's raw
bytes of it, and how dmidecode's decoded listing shows the same fields.

Our rules: every field is read at its fixed offset; a field that lies wholly
or partly beyond the structure's Length reads as 0 (a text as null), the
eight BIOS Characteristics bytes included, which are one field; a
string number of 0 or above the count of the structure's own texts gives
null; numbers are kept raw, texts are the bytes of the string set.
"""

import struct

TEXT = "text"
BYTE = "byte"
WORD = "word"
DWORD = "dword"
BYTES8 = "bytes8"  # one field of eight bytes kept in their order
EXTENSION = "extension"  # the bytes from 12h to Length, null when Length <= 18
HANDLES = "handles"  # (Length - 15) / 2 words from 0Fh, none when negative
TEXTS = "texts"  # as many texts as the count byte at 04h says

RECORDS = {
    0: ("DMI_BIOSInfo", [
        ("Vendor", TEXT, 0x04), ("BIOSVersion", TEXT, 0x05), ("StartSegment", WORD, 0x06),
        ("ReleaseDate", TEXT, 0x08), ("ROMSize", BYTE, 0x09), ("Characteristics", BYTES8, 0x0A),
        ("ExtensionBytes", EXTENSION, 0x12)]),
    1: ("DMI_SystemInfo", [
        ("Manufacturer", TEXT, 0x04), ("ProductName", TEXT, 0x05), ("Version", TEXT, 0x06),
        ("SerialNumber", TEXT, 0x07)]),
    2: ("DMI_BaseBoardInfo", [
        ("Manufacturer", TEXT, 0x04), ("Product", TEXT, 0x05), ("Version", TEXT, 0x06),
        ("SerialNumber", TEXT, 0x07)]),
    3: ("DMI_ChassisInfo", [
        ("Manufacturer", TEXT, 0x04), ("ChassisType", BYTE, 0x05), ("Version", TEXT, 0x06),
        ("SerialNumber", TEXT, 0x07), ("AssetTag", TEXT, 0x08)]),
    4: ("DMI_ProcessorInfo", [
        ("SocketDesignation", TEXT, 0x04), ("ProcessorType", BYTE, 0x05),
        ("ProcessorFamily", BYTE, 0x06), ("ProcessorManufacturer", TEXT, 0x07),
        ("ProcessorIdLow", DWORD, 0x08), ("ProcessorIdHigh", DWORD, 0x0C),
        ("ProcessorVersion", TEXT, 0x10), ("Voltage", BYTE, 0x11), ("ExternalClock", WORD, 0x12),
        ("MaxSpeed", WORD, 0x14), ("CurrentSpeed", WORD, 0x16), ("Status", BYTE, 0x18),
        ("ProcessorUpgrade", BYTE, 0x19)]),
    5: ("DMI_MemCtrlInfo", [
        ("ErrorDetectingMethod", BYTE, 0x04), ("ErrorCorrectingCapability", BYTE, 0x05),
        ("SupportedInterleave", BYTE, 0x06), ("CurrentInterleave", BYTE, 0x07),
        ("MaxModuleSize", BYTE, 0x08), ("SupportedSpeeds", WORD, 0x09),
        ("SupportedMemoryTypes", WORD, 0x0B), ("ModuleVoltage", BYTE, 0x0D),
        ("AssociatedSlots", BYTE, 0x0E), ("SlotHandles", HANDLES, 0x0F)]),
    6: ("DMI_MemModuleInfo", [
        ("SocketDesignation", TEXT, 0x04), ("BankConnections", BYTE, 0x05),
        ("CurrentSpeed", BYTE, 0x06), ("CurrentMemoryType", WORD, 0x07),
        ("InstalledSize", BYTE, 0x09), ("EnabledSize", BYTE, 0x0A), ("ErrorStatus", BYTE, 0x0B)]),
    7: ("DMI_CacheInfo", [
        ("SocketDesignation", TEXT, 0x04), ("CacheConfiguration", WORD, 0x05),
        ("MaxCacheSize", WORD, 0x07), ("InstalledSize", WORD, 0x09),
        ("SupportedSRAMType", WORD, 0x0B), ("CurrentSRAMType", WORD, 0x0D)]),
    8: ("DMI_PortInfo", [
        ("InternalReference", TEXT, 0x04), ("InternalConnectorType", BYTE, 0x05),
        ("ExternalReference", TEXT, 0x06), ("ExternalConnectorType", BYTE, 0x07),
        ("PortType", BYTE, 0x08)]),
    9: ("DMI_SlotInfo", [
        ("SlotDesignation", TEXT, 0x04), ("SlotType", BYTE, 0x05), ("SlotDataBusWidth", BYTE, 0x06),
        ("CurrentUsage", BYTE, 0x07), ("SlotLength", BYTE, 0x08), ("SlotID", WORD, 0x09),
        ("SlotCharacteristics1", BYTE, 0x0B)]),
    10: ("DMI_OnBoardDevInfo", [
        ("Device1Type", BYTE, 0x04), ("Device1Description", TEXT, 0x05),
        ("Device2Type", BYTE, 0x06), ("Device2Description", TEXT, 0x07)]),
    11: ("DMI_OEMStrings", [("Count", BYTE, 0x04), ("Strings", TEXTS, 0x04)]),
    12: ("DMI_SysConfigOptions", [("Count", BYTE, 0x04), ("Strings", TEXTS, 0x04)]),
    13: ("DMI_BIOSLanguageInfo", [
        ("InstallableLanguages", BYTE, 0x04), ("Languages", TEXTS, 0x04),
        ("CurrentLanguage", TEXT, 0x15)]),
    14: ("DMI_GroupAssocInfo", []),
    15: ("DMI_EventLogInfo", []),
}

WIDTHS = {BYTE: 1, WORD: 2, DWORD: 4}


def model_faults(kept):
    """What keeps RECORDS from modelling the types the tool keeps, `kept`
    being [(type number, list name)] as the tool states them: a type it
    keeps that RECORDS lacks or names otherwise, a type RECORDS has that it
    does not keep. Empty when they are the same."""
    faults = []
    for number, name in kept:
        if number not in RECORDS:
            faults.append("the tool keeps records of type %d (%s), which records_model.py does "
                          "not model: give RECORDS its fields" % (number, name))
        elif RECORDS[number][0] != name:
            faults.append("the tool shows type %d as %s, records_model.py as %s"
                          % (number, name, RECORDS[number][0]))
    numbers = {number for number, _ in kept}
    for number in sorted(set(RECORDS) - numbers):
        faults.append("records_model.py models type %d (%s), which the tool keeps no records of"
                      % (number, RECORDS[number][0]))
    return faults


def number(s, offset, width):
    """A little-endian field, 0 when it does not lie wholly inside Length."""
    if offset + width > s.length:
        return 0
    return int.from_bytes(s.data[offset : offset + width], "little")


def string_number(s, offset):
    return number(s, offset, 1)


def text_of(s, n):
    """Text n of the structure's own set as a string of code points, or None."""
    if 1 <= n <= min(len(s.strings), 255):
        return s.strings[n - 1].decode("latin-1")
    return None


def field_value(s, kind, offset):
    if kind in WIDTHS:
        return number(s, offset, WIDTHS[kind])
    if kind == TEXT:
        return text_of(s, string_number(s, offset))
    if kind == BYTES8:
        return list(s.data[offset : offset + 8]) if offset + 8 <= s.length else [0] * 8
    if kind == EXTENSION:
        return list(s.data[0x12 : s.length]) if s.length > 0x12 else None
    if kind == HANDLES:
        count = max(0, (s.length - 15) // 2)
        return [number(s, offset + 2 * i, 2) for i in range(count)]
    if kind == TEXTS:
        return [text_of(s, i + 1) for i in range(number(s, offset, 1))]
    raise ValueError(kind)


def expected_record(s):
    """The record our reader must build from structure s (of a type of RECORDS)."""
    record = {"Type": s.type, "Length": s.length, "Handle": s.handle}
    for name, kind, offset in RECORDS[s.type][1]:
        record[name] = field_value(s, kind, offset)
    return record


# --- dmidecode's decoded listing -------------------------------------------

CHASSIS_TYPES = [
    "Other", "Unknown", "Desktop", "Low Profile Desktop", "Pizza Box", "Mini Tower", "Tower",
    "Portable", "Laptop", "Notebook", "Hand Held", "Docking Station", "All In One",
    "Sub Notebook", "Space-saving", "Lunch Box", "Main Server Chassis", "Expansion Chassis",
    "Sub Chassis", "Bus Expansion Chassis", "Peripheral Chassis", "RAID Chassis",
    "Rack Mount Chassis", "Sealed-case PC", "Multi-system", "CompactPCI", "AdvancedTCA",
    "Blade", "Blade Enclosing", "Tablet", "Convertible", "Detachable", "IoT Gateway",
    "Embedded PC", "Mini PC", "Stick PC",
]
PROCESSOR_TYPES = ["Other", "Unknown", "Central Processor", "Math Processor", "DSP Processor",
                   "Video Processor"]
UNKNOWN_CODE = "<OUT OF SPEC>"  # dmidecode's own words for a code past its list
NOT_SPECIFIED = "Not Specified"
BAD_INDEX = "<BAD INDEX>"
SIZE_UNITS = {"bytes": 1, "kB": 1 << 10, "MB": 1 << 20, "GB": 1 << 30, "TB": 1 << 40}


def shown_text(text, number_used):
    """How dmidecode shows one of our texts: every byte outside 20h-7Eh as "."
    (it filters through a signed char, so bytes from 80h on go too), and no
    text as "Not Specified" (string number 0) or "<BAD INDEX>" (a number
    beyond the set)."""
    if text is None:
        return NOT_SPECIFIED if number_used == 0 else BAD_INDEX
    return "".join(c if 32 <= ord(c) < 127 else "." for c in text)


def named(names, code):
    return names[code - 1] if 1 <= code <= len(names) else UNKNOWN_CODE


def voltage(code):
    if code & 0x80:
        return "%.1f V" % ((code & 0x7F) / 10)
    if code & 0x07 == 0:
        return "Unknown"
    return " ".join(v for i, v in enumerate(["5.0 V", "3.3 V", "2.9 V"]) if code & 1 << i)


def mhz(code):
    return "%u MHz" % code if code else "Unknown"


def size_in_bytes(shown):
    """"64 kB" -> 65536; None for anything that is not a size."""
    parts = shown.split()
    if len(parts) != 2 or not parts[0].isdigit() or parts[1] not in SIZE_UNITS:
        return None
    return int(parts[0]) * SIZE_UNITS[parts[1]]


def cache_bytes(code):
    granule = 64 << 10 if code & 0x8000 else 1 << 10
    return (code & 0x7FFF) * granule


def cache_configuration(code):
    return "%s, %s, Level %u" % (
        "Enabled" if code & 0x80 else "Disabled",
        "Socketed" if code & 0x08 else "Not Socketed",
        (code & 7) + 1,
    )


def processor_id(low, high):
    return " ".join("%02X" % b for b in struct.pack("<II", low, high))


def decoded_checks(s, d, ours):
    """(what, dmidecode shows, we show) for every field of our record that
    dmidecode's decoded listing d of structure s also shows. Our value is put
    in dmidecode's form; numbers dmidecode turns into sizes are compared as
    byte counts."""
    checks = []
    t = s.type

    def text(label, name, offset):
        shown = d.value(label)
        if shown is not None:
            checks.append((label, shown, shown_text(ours[name], string_number(s, offset))))

    def value(label, ours_shown, when=True):
        shown = d.value(label)
        if shown is not None and when:
            checks.append((label, shown, ours_shown))

    def size(label, ours_bytes, when=True):
        shown = d.value(label)
        if shown is not None and when:
            checks.append((label, size_in_bytes(shown), ours_bytes))

    texts = {name: offset for name, kind, offset in RECORDS[t][1] if kind == TEXT}
    labels = {
        0: [("Vendor", "Vendor"), ("Version", "BIOSVersion"), ("Release Date", "ReleaseDate")],
        1: [("Manufacturer", "Manufacturer"), ("Product Name", "ProductName"),
            ("Version", "Version"), ("Serial Number", "SerialNumber")],
        2: [("Manufacturer", "Manufacturer"), ("Product Name", "Product"), ("Version", "Version"),
            ("Serial Number", "SerialNumber")],
        3: [("Manufacturer", "Manufacturer"), ("Version", "Version"),
            ("Serial Number", "SerialNumber"), ("Asset Tag", "AssetTag")],
        4: [("Socket Designation", "SocketDesignation"), ("Manufacturer", "ProcessorManufacturer"),
            ("Version", "ProcessorVersion")],
        6: [("Socket Designation", "SocketDesignation")],
        7: [("Socket Designation", "SocketDesignation")],
        8: [("Internal Reference Designator", "InternalReference"),
            ("External Reference Designator", "ExternalReference")],
        9: [("Designation", "SlotDesignation")],
        13: [("Currently Installed Language", "CurrentLanguage")],
    }
    for label, name in labels.get(t, []):
        text(label, name, texts[name])

    if t == 0:
        value("Address", "0x%04X0" % ours["StartSegment"], ours["StartSegment"] != 0)
        size("ROM Size", (ours["ROMSize"] + 1) << 16, ours["ROMSize"] != 0xFF)
    elif t == 3:
        value("Type", named(CHASSIS_TYPES, ours["ChassisType"] & 0x7F))
        value("Lock", "Present" if ours["ChassisType"] & 0x80 else "Not Present")
    elif t == 4:
        value("Type", named(PROCESSOR_TYPES, ours["ProcessorType"]))
        value("ID", processor_id(ours["ProcessorIdLow"], ours["ProcessorIdHigh"]))
        value("Voltage", voltage(ours["Voltage"]))
        value("External Clock", mhz(ours["ExternalClock"]))
        value("Max Speed", mhz(ours["MaxSpeed"]))
        value("Current Speed", mhz(ours["CurrentSpeed"]))
    elif t == 5:
        value("Maximum Memory Module Size", "%u MB" % (1 << ours["MaxModuleSize"]),
              ours["MaxModuleSize"] < 32)
        value("Associated Memory Slots", str(ours["AssociatedSlots"]))
        # dmidecode lists as many handles as the count byte says, when they fit.
        for i, shown in enumerate(d.items("Associated Memory Slots")):
            mine = ours["SlotHandles"][i] if i < len(ours["SlotHandles"]) else None
            checks.append(("handle %d" % (i + 1), shown, None if mine is None else "0x%04X" % mine))
    elif t == 6:
        value("Current Speed", "%u ns" % ours["CurrentSpeed"] if ours["CurrentSpeed"] else "Unknown")
    elif t == 7:
        # From Length 1Bh on, dmidecode shows the 32-bit sizes of later revisions.
        value("Configuration", cache_configuration(ours["CacheConfiguration"]))
        size("Installed Size", cache_bytes(ours["InstalledSize"]), s.length < 0x1B)
        size("Maximum Size", cache_bytes(ours["MaxCacheSize"]), s.length < 0x1B)
    elif t == 10:
        sections = d.sections()
        for i, section in enumerate(sections[:2]):
            kind = ours["Device%dType" % (i + 1)]
            description = ours["Device%dDescription" % (i + 1)]
            status = section.value("Status")
            if status is not None:
                checks.append(("device %d status" % (i + 1), status,
                               "Enabled" if kind & 0x80 else "Disabled"))
            shown = section.value("Description")
            if shown is not None:
                checks.append(("device %d description" % (i + 1), shown,
                               shown_text(description, string_number(s, 0x05 + 2 * i))))
    elif t in (11, 12):
        label = "String" if t == 11 else "Option"
        shown_count = sum(1 for line in d.lines if line.startswith("\t%s " % label))
        if d.lines:
            checks.append(("count", shown_count, ours["Count"]))
        for i, mine in enumerate(ours["Strings"]):
            text_label = "%s %d" % (label, i + 1)
            shown = d.value(text_label)
            if shown is not None:
                checks.append((text_label, shown, shown_text(mine, i + 1)))
    elif t == 13:
        value("Installable Languages", str(ours["InstallableLanguages"]))
        for i, shown in enumerate(d.items("Installable Languages")):
            mine = ours["Languages"][i] if i < len(ours["Languages"]) else None
            checks.append(("language %d" % (i + 1), shown, shown_text(mine, i + 1)))
    return checks
