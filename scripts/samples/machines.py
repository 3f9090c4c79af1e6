"""The QEMU machines whose BIOS windows become the samples in samples/.

Each machine is SeaBIOS under QEMU with its own -smbios settings: QEMU builds
the SMBIOS table from them, SeaBIOS places it in memory, and the capture
takes the BIOS area F0000h-FFFFFh. Raw structures are handed to QEMU through
`-smbios file=`, one structure per file; QEMU puts them into the table
before the structures it builds itself (after its type 0).

A table larger than SeaBIOS keeps in the F-segment lands above 1 MiB; its
window is then rebuilt from the table (see make_samples.py), and with
`keep_raw` the raw capture, whose entry point names a table outside the
window, is kept as well.

`expect` holds what each machine was made to show, as paths into the
tool's JSON: "query.NAME" for an answer of `tolvdmi query --json`,
"records.LIST.N.FIELD" for a field of `tolvdmi records --json`, and
"records.LIST.#" for the number of records in a list.
"""

import struct


def b8(*values):
    return bytes(values)


def w16(*values):
    return struct.pack("<%dH" % len(values), *values)


def d32(*values):
    return struct.pack("<%dI" % len(values), *values)


def structure(type_, handle, formatted, texts=(), length=None):
    """One structure: header, the rest of the formatted area, string set.

    `length` overrides the Length byte (the formatted bytes stay as given)."""
    if length is None:
        length = 4 + len(formatted)
    out = bytes([type_, length]) + w16(handle) + bytes(formatted)
    if texts:
        out += b"".join(t.encode("latin-1") + b"\0" for t in texts) + b"\0"
    else:
        out += b"\0\0"
    return out


# --- raw structures of the types that QEMU's own options do not give -------

def chassis(handle, kind, texts, states=None, tail=b""):
    """Type 3. Without `states` it is the DMI 2.0 form (Length 09h)."""
    formatted = b8(1, kind, 2, 3, 4)
    if states is not None:
        formatted += bytes(states) + tail
    return structure(3, handle, formatted, texts)


def processor(handle, ptype, family, pid, voltage, ext, maxs, cur, status, upgrade,
              texts, extra=b""):
    """Type 4, DMI 2.0 form (Length 1Ah) plus `extra` later fields."""
    formatted = (b8(1, ptype, family, 2) + d32(*pid) + b8(3, voltage) + w16(ext, maxs, cur)
                 + b8(status, upgrade) + extra)
    return structure(4, handle, formatted, texts)


def memory_controller(handle, handles, trailing=b"", length=None):
    """Type 5: its handles follow 0Fh; `trailing` is the 2.1 enabled-ECC byte."""
    formatted = b8(0x03, 0x04, 0x02, 0x02, 0x0B) + w16(0x0004, 0x0DEC) + b8(0x06, len(handles))
    formatted += w16(*handles) + trailing
    return structure(5, handle, formatted, (), length)


def cache(handle, texts, config, maxsize, installed, later=b""):
    formatted = b8(1) + w16(config, maxsize, installed, 0x0002, 0x0002) + later
    return structure(7, handle, formatted, texts)


def port(handle, texts, internal, external, kind):
    return structure(8, handle, b8(1, internal, 2, external, kind), texts)


def slot(handle, texts, kind, width, usage, length_code, slot_id, char1, later=b""):
    formatted = b8(1, kind, width, usage, length_code) + w16(slot_id) + b8(char1) + later
    return structure(9, handle, formatted, texts)


def onboard_devices(handle, devices, texts):
    """Type 10: `devices` are (type byte, string number) pairs."""
    formatted = b"".join(b8(t, s) for t, s in devices)
    return structure(10, handle, formatted, texts)


def string_list(type_, handle, texts, count=None):
    """Types 11 and 12: Count, then the texts."""
    return structure(type_, handle, b8(len(texts) if count is None else count), texts)


def languages(handle, texts, current, length=None):
    formatted = b8(len(texts), 0x01) + bytes(15) + b8(current)
    if length is not None:
        formatted = formatted[: length - 4]
    return structure(13, handle, formatted, texts)


# --- the machines -----------------------------------------------------------

NOLT_BOARD = "type=2,manufacturer=NOLT Computer Corp.,product=TV-2000 Main,version=Rev 1.02," \
             "serial=MB-2001-0042,asset=Asset-7,location=Slot 0"

MACHINES = [
    dict(
        name="i440fx-default",
        machine="pc", smp="1",
        note="QEMU's own table, no -smbios setting: no base board, so the getters stay closed",
        expect={
            "query.DMI_IsNOLTMB": 0, "query.DMI_IsDMI20BIOS": 1, "query.DMI_GetBIOSVender": "",
            "records.DMI_BIOSInfo.0.Vendor": "SeaBIOS", "records.DMI_BaseBoardInfo.#": 0,
            "records.DMI_ProcessorInfo.#": 1, "records.DMI_ChassisInfo.0.ChassisType": 1,
            "records.entry_point.BCDRevision": 0x28,
        },
    ),
    dict(
        name="q35-default-2cores",
        machine="q35", smp="2",
        note="two cores in one socket: one processor structure",
        expect={
            "records.DMI_SystemInfo.0.ProductName": "Standard PC (Q35 + ICH9, 2009)",
            "records.DMI_ProcessorInfo.#": 1, "query.DMI_IsNOLTMB": 0,
        },
    ),
    dict(
        name="i440fx-nolt-every-option",
        machine="pc", smp="1",
        note="every option QEMU 7.2 takes for types 0, 1, 2, 3 and 4, with a NOLT board",
        smbios=[
            "type=0,vendor=NOLT BIOS Works,version=3.1.0.1,date=12/24/2001,release=3.1,uefi=off",
            "type=1,manufacturer=NOLT,product=Tolv 2000,version=A1,serial=SYS-0001,"
            "uuid=4e4f4c54-0000-4000-8000-000000000001,sku=TV2000,family=Tolv",
            NOLT_BOARD,
            "type=3,manufacturer=NOLT Cases,version=C1,serial=CH-9,asset=AT-1,sku=CH-SKU",
            "type=4,sock_pfx=Socket,manufacturer=GenuineNOLT,version=NOLT Tolv 800,"
            "serial=CPU-SN,asset=CPU-AT,part=CPU-PN,max-speed=3200,current-speed=2800,"
            "processor-id=0x0000000100000F61",
        ],
        expect={
            "query.DMI_IsNOLTMB": 1, "query.DMI_GetBIOSVender": "NOLT BIOS Works",
            "query.DMI_GetBIOSVersion": "3.1.0.1", "query.DMI_GetBIOSDate": "12/24/2001",
            "query.DMI_GetMBManufacturer": "NOLT Computer Corp.",
            "query.DMI_GetMBProduct": "TV-2000 Main", "query.DMI_GetMBVersion": "Rev 1.02",
            "query.DMI_GetMBSerial": "MB-2001-0042", "query.DMI_GetCPUVendor": "GenuineNOLT",
            "query.DMI_GetCPUVersion": "NOLT Tolv 800", "query.DMI_GetMBClock": 2800,
            "query.DMI_GetMBSocket": "Socket 0", "query.DMI_GetCPUID": [0x00000F61, 0x00000001],
            "query.DMI_IsNoteBook": 0,
            "records.DMI_SystemInfo.0.SerialNumber": "SYS-0001",
            "records.DMI_ChassisInfo.0.Manufacturer": "NOLT Cases",
            "records.DMI_ProcessorInfo.0.MaxSpeed": 3200,
        },
    ),
    dict(
        name="q35-nolt-notebook",
        machine="q35", smp="1",
        note="a raw DMI 2.0 chassis (Length 09h) of type 0Ah Notebook; the maker holds NOLT "
             "inside other letters",
        smbios=["type=2,manufacturer=XNOLTX Mobile,product=Book 12"],
        raw=[chassis(0x3000, 0x0A, ["XNOLTX Mobile", "N12", "CH-0001", "AT-0001"])],
        expect={
            "query.DMI_IsNOLTMB": 1, "query.DMI_IsNoteBook": 1,
            "records.DMI_ChassisInfo.#": 1, "records.DMI_ChassisInfo.0.Length": 9,
        },
    ),
    dict(
        name="i440fx-notebook-lock",
        machine="pc", smp="1",
        note="a raw 2.1 chassis (Length 0Dh) of type 8Ah: Notebook with the lock bit",
        smbios=[NOLT_BOARD],
        raw=[chassis(0x3000, 0x8A, ["NOLT", "Lock 1", "CH-0002", "AT-0002"], states=[3, 3, 3, 3])],
        expect={
            "query.DMI_IsNoteBook": 1, "records.DMI_ChassisInfo.0.ChassisType": 0x8A,
            "records.DMI_ChassisInfo.0.Length": 0x0D,
        },
    ),
    dict(
        name="q35-laptop-then-notebook",
        machine="q35", smp="1",
        note="two raw chassis: a Laptop (09h) first, then a 2.3 Notebook of unusual length "
             "with contained elements and SKU; only the first counts",
        smbios=[NOLT_BOARD],
        raw=[
            chassis(0x3000, 0x09, ["NOLT", "L1", "CH-0003", "AT-0003"]),
            chassis(0x3001, 0x0A, ["NOLT", "N2", "CH-0004", "AT-0004", "SKU-N2"],
                    states=[3, 3, 3, 3],
                    tail=d32(0) + b8(2, 1, 3, 3) + b8(0x91, 1, 1, 0x03, 1, 2, 0x04, 1, 1) + b8(5)),
        ],
        expect={
            "query.DMI_IsNoteBook": 0, "records.DMI_ChassisInfo.#": 2,
            "records.DMI_ChassisInfo.1.ChassisType": 0x0A,
            "records.DMI_ChassisInfo.1.AssetTag": "AT-0004",
        },
    ),
    dict(
        name="i440fx-2sockets",
        machine="pc", smp="2,sockets=2",
        note="two sockets, QEMU's processor structures with type 4 options",
        smbios=[NOLT_BOARD,
                "type=4,sock_pfx=CPU Socket,manufacturer=NOLT Silicon,version=Tolv Duo,"
                "max-speed=2400,current-speed=1800"],
        expect={
            "records.DMI_ProcessorInfo.#": 2,
            "records.DMI_ProcessorInfo.1.SocketDesignation": "CPU Socket 1",
            "query.DMI_GetMBSocket": "CPU Socket 0", "query.DMI_GetMBClock": 1800,
            "query.DMI_GetCPUVendor": "NOLT Silicon",
        },
    ),
    dict(
        name="q35-3sockets",
        machine="q35", smp="3,sockets=3",
        note="three sockets",
        smbios=[NOLT_BOARD, "type=4,manufacturer=NOLT Silicon,version=Tolv Trio"],
        expect={"records.DMI_ProcessorInfo.#": 3, "query.DMI_GetCPUVersion": "Tolv Trio"},
    ),
    dict(
        name="i440fx-4sockets",
        machine="pc", smp="4,sockets=4",
        note="four sockets",
        smbios=[NOLT_BOARD, "type=4,sock_pfx=S,manufacturer=NOLT Silicon,version=Tolv Quad,"
                "serial=Q-SN,asset=Q-AT,part=Q-PN,max-speed=4000,current-speed=3600"],
        expect={"records.DMI_ProcessorInfo.#": 4,
                "records.DMI_ProcessorInfo.3.SocketDesignation": "S 3",
                "query.DMI_GetMBClock": 3600},
    ),
    dict(
        name="i440fx-math-then-central",
        machine="pc", smp="2,sockets=2",
        note="raw processors: a Math Processor (DMI 2.0 length) first, then a Central "
             "Processor of SMBIOS 3.0 length 30h",
        smbios=[NOLT_BOARD],
        raw=[
            processor(0x3100, 4, 0x01, (0x00000387, 0), 0x8A, 33, 33, 33, 0x41, 0x01,
                      ["FPU", "Weitek", "Abacus 3167"]),
            processor(0x3101, 3, 0xFE, (0x000306A9, 0xBFEBFBFF), 0x8C, 100, 3800, 3400, 0x41,
                      0x2C, ["CPU 1", "NOLT Silicon", "Tolv i7 3770", "PSN-1", "PAT-1", "PPN-1"],
                      extra=w16(0xFFFF, 0xFFFF, 0xFFFF) + b8(4, 5, 6) + b8(4, 4, 8) + w16(0x00FC)
                      + w16(0x00C6) + w16(4, 4, 8)),
        ],
        expect={
            "records.DMI_ProcessorInfo.#": 2, "records.DMI_ProcessorInfo.0.ProcessorType": 4,
            "records.DMI_ProcessorInfo.1.Length": 0x30,
            "query.DMI_GetCPUVendor": "NOLT Silicon", "query.DMI_GetCPUFamily": 0xFE,
            "query.DMI_GetCPUVoltage": 0x8C, "query.DMI_GetMBClock": 3400,
            "query.DMI_GetCPUID": [0x000306A9, 0xBFEBFBFF],
            "query.DMI_GetCPUVersion": "Tolv i7 3770",
        },
    ),
    dict(
        name="q35-no-central-processor",
        machine="q35", smp="1",
        note="the only processor structure is a Math Processor: the processor getters fail",
        smbios=[NOLT_BOARD],
        raw=[processor(0x3100, 4, 0x01, (0x387, 0), 0x8A, 33, 33, 33, 0x41, 0x01,
                       ["FPU", "Weitek", "Abacus 3167"])],
        expect={"query.DMI_IsNOLTMB": 1, "query.DMI_GetCPUInfo": None,
                "query.DMI_GetCPUVersion": None, "query.DMI_GetCPUVendor": "",
                "records.DMI_ProcessorInfo.#": 1},
    ),
    dict(
        name="i440fx-oem-strings",
        machine="pc", smp="1",
        note="type 11 with value= and path= (the file holds ISO 8859-1 bytes)",
        smbios=[NOLT_BOARD, "type=11,value=NOLT OEM 1,value=Tolv release 3.1.0.1,path=@oem.txt"],
        files={"oem.txt": "Müller & Söhne".encode("latin-1")},
        expect={"records.DMI_OEMStrings.#": 1, "records.DMI_OEMStrings.0.Count": 3,
                "records.DMI_OEMStrings.0.Strings": ["NOLT OEM 1", "Tolv release 3.1.0.1",
                                                     "Müller & Söhne"]},
    ),
    dict(
        name="q35-lowercase-nolt-uefi",
        machine="q35", smp="1",
        note="the board maker says \"Nolt\": the maker check is case-sensitive, so the "
             "getters stay closed; type 0 with uefi=on and release 2.5",
        smbios=["type=0,vendor=Nolt Firmware,version=2.5,date=01/02/2003,release=2.5,uefi=on",
                "type=2,manufacturer=Nolt Boards,product=lower"],
        expect={"query.DMI_IsNOLTMB": 0, "query.DMI_GetMBManufacturer": "",
                "records.DMI_BaseBoardInfo.0.Manufacturer": "Nolt Boards",
                "records.DMI_BIOSInfo.0.Vendor": "Nolt Firmware"},
    ),
    dict(
        name="i440fx-memory-cache",
        machine="pc", smp="1",
        note="raw memory controllers (Length 0Fh, 13h, 14h and 2.1's 18h), memory modules and "
             "caches (Length 0Fh, 13h, 1Bh)",
        smbios=[NOLT_BOARD],
        raw=[
            memory_controller(0x3500, [], length=0x0F),
            memory_controller(0x3501, [0x3600, 0x3601]),
            memory_controller(0x3502, [0x3600, 0x3601], trailing=b8(0x04)),
            memory_controller(0x3503, [0x3600, 0x3601, 0x3602, 0x3603], trailing=b8(0x04)),
            structure(6, 0x3600, b8(1, 0x01, 60) + w16(0x0004) + b8(0x0A, 0x0A, 0), ["DIMM 0"]),
            structure(6, 0x3601, b8(1, 0x23, 70) + w16(0x0010) + b8(0x7F, 0x7F, 1), ["DIMM 1"]),
            cache(0x3700, ["L1 Cache"], 0x0180, 0x0020, 0x0020),
            cache(0x3701, ["L2 Cache"], 0x0281, 0x0200, 0x0200, later=b8(0, 5, 5, 7)),
            cache(0x3702, ["L3 Cache"], 0x0382, 0x8000, 0x8000,
                  later=b8(0, 6, 5, 8) + d32(0x2000, 0x2000)),
        ],
        expect={"records.DMI_MemCtrlInfo.#": 4, "records.DMI_MemCtrlInfo.0.SlotHandles": [],
                "records.DMI_MemCtrlInfo.2.SlotHandles": [0x3600, 0x3601],
                "records.DMI_MemModuleInfo.#": 2, "records.DMI_CacheInfo.2.Length": 0x1B},
    ),
    dict(
        name="q35-ports-slots-devices",
        machine="q35", smp="1",
        note="raw ports, slots (Length 0Ch, 0Dh, 11h) and on-board devices describing one, "
             "two and three devices",
        smbios=[NOLT_BOARD],
        raw=[
            port(0x3800, ["J1A1", "PS/2 Mouse"], 0x0F, 0x0F, 0x0E),
            port(0x3801, ["J2A1", "COM 1"], 0x00, 0x08, 0x09),
            slot(0x3900, ["ISA 1"], 0x03, 0x03, 0x03, 0x04, 1, 0x00),
            slot(0x3901, ["PCI 2"], 0x06, 0x05, 0x04, 0x03, 2, 0x0C, later=b8(0x01)),
            slot(0x3902, ["PCIe x16"], 0xA5, 0x0D, 0x04, 0x04, 3, 0x0C,
                 later=b8(0x01) + w16(0) + b8(1, 0x08)),
            onboard_devices(0x3A00, [(0x83, 1)], ["Video"]),
            onboard_devices(0x3A01, [(0x85, 1), (0x07, 2)], ["Ethernet", "Sound"]),
            onboard_devices(0x3A02, [(0x83, 1), (0x85, 2), (0x86, 3)], ["VGA", "NIC", "SATA"]),
        ],
        expect={"records.DMI_PortInfo.#": 2, "records.DMI_SlotInfo.#": 3,
                "records.DMI_OnBoardDevInfo.#": 3,
                "records.DMI_OnBoardDevInfo.0.Device2Description": None,
                "records.DMI_OnBoardDevInfo.2.Device2Description": "NIC"},
    ),
    dict(
        name="i440fx-port-options",
        machine="pc", smp="1",
        note="QEMU's own type 8 options",
        smbios=[NOLT_BOARD, "type=8,internal_reference=J9A1,external_reference=USB 1,"
                "connector_type=18,port_type=16"],
        expect={"records.DMI_PortInfo.#": 1,
                "records.DMI_PortInfo.0.ExternalReference": "USB 1",
                "records.DMI_PortInfo.0.PortType": 16},
    ),
    dict(
        name="q35-options-languages-log",
        machine="q35", smp="1",
        note="raw configuration options (three texts; none), BIOS languages (Length 16h; a "
             "short one of Length 10h), a group association and an event log",
        smbios=[NOLT_BOARD],
        raw=[
            string_list(12, 0x3C00, ["JP1: 1-2 clear CMOS", "JP2: 2-3 normal", "SW1: off"]),
            string_list(12, 0x3C01, []),
            languages(0x3D00, ["en|US|iso8859-1", "de|DE|iso8859-1", "fr|FR|iso8859-1"], 2),
            languages(0x3D01, ["sv|SE|iso8859-1"], 1, length=0x10),
            structure(14, 0x3E00, b8(1, 4) + w16(0x0400), ["Processors"]),
            structure(15, 0x3F00, w16(0x0400, 0x0000, 0x0010) + b8(0x03, 0x01) + d32(7, 0x1000)
                      + b8(0x01, 1, 2, 0x01, 0x00), ()),
        ],
        expect={"records.DMI_SysConfigOptions.0.Count": 3,
                "records.DMI_SysConfigOptions.1.Strings": [],
                "records.DMI_BIOSLanguageInfo.0.CurrentLanguage": "de|DE|iso8859-1",
                "records.DMI_BIOSLanguageInfo.1.CurrentLanguage": None,
                "records.DMI_GroupAssocInfo.#": 1, "records.DMI_EventLogInfo.#": 1},
    ),
    dict(
        name="i440fx-large-table",
        machine="pc", smp="2,sockets=2", keep_raw=True,
        note="a table larger than SeaBIOS keeps in the F-segment (600 bytes): SeaBIOS puts it "
             "above 1 MiB",
        smbios=[NOLT_BOARD, "type=11,value=" + "NOLT " * 40 + ",value=" + "Tolv " * 40],
        expect={"query.DMI_IsNOLTMB": 1, "records.DMI_OEMStrings.0.Count": 2,
                "records.DMI_ProcessorInfo.#": 2},
    ),
    dict(
        name="i440fx-smbios3-only",
        machine="pc,smbios-entry-point-type=64", smp="1",
        note="an SMBIOS 3.0 entry point only (\"_SM3_\"): there is no legacy \"_DMI_\" "
             "anchor, so TolvDmi finds no entry point",
        smbios=[NOLT_BOARD],
        expect={"records.entry_point": None, "query.DMI_IsNOLTMB": 0,
                "query.DMI_IsDMI20BIOS": 0},
    ),
    dict(
        name="i440fx-short-structures",
        machine="pc", smp="1",
        note="raw structures shorter than their fixed fields: a system (Length 06h), then right "
             "after it the BIOS (Length 0Ch), a NOLT board (Length 06h) and a processor (Length "
             "12h); every field beyond Length reads as 0 or no text, the eight characteristics "
             "bytes that Length cuts too",
        raw=[
            structure(1, 0x3100, b8(1, 2), ["Short Systems", "S-6"]),
            structure(0, 0x3000, b8(1, 2) + w16(0xF000) + b8(3, 0x0F, 0x80, 0x99),
                      ["Short BIOS", "0.9", "03/03/1993"]),
            structure(2, 0x3200, b8(1, 2), ["NOLT Short Boards", "SB-6"]),
            structure(4, 0x3400, b8(1, 3, 0x0B, 2) + d32(0x0000052C, 0x000001BF) + b8(3, 0x8B),
                      ["Slot 1", "GenuineShort", "Pentium Short"]),
        ],
        expect={"query.DMI_IsNOLTMB": 1, "query.DMI_GetBIOSVender": "Short BIOS",
                "query.DMI_GetMBSerial": "", "query.DMI_GetCPUVoltage": 0x8B,
                "query.DMI_GetMBClock": 0,
                "records.DMI_BIOSInfo.0.Characteristics": [0, 0, 0, 0, 0, 0, 0, 0],
                "records.DMI_BIOSInfo.0.ExtensionBytes": None,
                "records.DMI_SystemInfo.0.Version": None,
                "records.DMI_ProcessorInfo.0.ExternalClock": 0},
    ),
    dict(
        name="q35-odd-texts",
        machine="q35", smp="1",
        note="a NOLT board whose Product is string 0, whose Version holds a control byte and a "
             "byte above 7Fh and whose Serial Number names string 5 of 3; a processor whose texts "
             "are longer than DMI_CPUInfo keeps; OEM strings that count 4 of their 2 texts",
        raw=[
            structure(2, 0x3200, b8(1, 0, 2, 5), ["Tolv NOLT", "Rev\x01\xe9", "third"]),
            processor(0x3400, 3, 0xB3, (0x000906EA, 0xBFEBFBFF), 0x8E, 100, 4700, 3700, 0x41,
                      0x01, ["Socket U1 on the main board, upper", "Genuine Intel(R) Corporation",
                             "Intel(R) Xeon(R) E-2176G CPU @ 3.70GHz"]),
            string_list(11, 0x3B00, ["one", "two"], count=4),
        ],
        expect={"query.DMI_GetMBProduct": "", "query.DMI_GetMBVersion": "Rev\x01\xe9",
                "query.DMI_GetMBSerial": "",
                "query.DMI_GetCPUInfo.ProcessorVersion": "Intel(R) Xeon(R) E-2176G CPU ",
                "query.DMI_GetCPUVersion": "Intel(R) Xeon(R) E-2176G CPU @ 3.70GHz",
                "records.DMI_OEMStrings.0.Strings": ["one", "two", None, None]},
    ),
]
