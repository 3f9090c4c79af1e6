"""The eighteen answers a caller must get, worked out from dmidecode's reading
of the same table by the rules of the queries:

- DMI_IsNOLTMB opens the gate when the Manufacturer text of the first base
  board holds "NOLT" (case as written); while it is closed every getter
  fails: an empty text, 0, [0, 0], null.
- The BIOS and board getters answer from the first structure of their type.
- The processor getters answer from the first processor whose Processor
  Type is 3 (Central Processor); with none, they fail.
- DMI_IsNoteBook: chassis type of the first chassis, lock bit masked off,
  is 0Ah (Notebook).
- DMI_IsDMI20BIOS: the entry point's revision is 2.0 or later; it ignores
  the gate, and is 0 when there is no entry point.

Texts are compared as dmidecode shows them (control bytes as "."); no text
is an empty answer, or null for DMI_GetCPUVersion.
"""

from records_model import number, shown_text, string_number, text_of

SIGNATURE = "NOLT"
CENTRAL_PROCESSOR = 3
NOTEBOOK = 0x0A
CPUINFO_TEXT = 29  # DMI_CPUInfo keeps 30 bytes of each text, its NUL included

BIOS_TEXTS = [("DMI_GetBIOSVender", 0x04, "Vendor"), ("DMI_GetBIOSVersion", 0x05, "Version"),
              ("DMI_GetBIOSDate", 0x08, "Release Date")]
BOARD_TEXTS = [("DMI_GetMBManufacturer", 0x04, "Manufacturer"),
               ("DMI_GetMBProduct", 0x05, "Product Name"), ("DMI_GetMBVersion", 0x06, "Version"),
               ("DMI_GetMBSerial", 0x07, "Serial Number")]


def closed_answers(dmi20):
    """What every query answers while the gate is closed."""
    answers = {name: "" for name, _, _ in BIOS_TEXTS + BOARD_TEXTS}
    answers.update(closed_processor_answers())
    answers.update({"DMI_IsNOLTMB": 0, "DMI_IsDMI20BIOS": dmi20, "DMI_IsNoteBook": 0})
    return answers


def closed_processor_answers():
    return {"DMI_GetCPUVendor": "", "DMI_GetCPUVersion": None, "DMI_GetCPUFamily": 0,
            "DMI_GetCPUVoltage": 0, "DMI_GetCPUID": [0, 0], "DMI_GetMBClock": 0,
            "DMI_GetMBSocket": "", "DMI_GetCPUInfo": None}


def answer_text(s, d, offset, label, empty=""):
    """A text answer as dmidecode shows it; `empty` when the field has none."""
    n = string_number(s, offset)
    text = text_of(s, n)
    if text is None:
        return empty
    shown = d.value(label) if d is not None else None
    return shown if shown is not None else shown_text(text, n)


def is_central(s, d):
    shown = d.value("Type") if d is not None else None
    if shown is not None:
        return shown == "Central Processor"
    return number(s, 0x05, 1) == CENTRAL_PROCESSOR


def is_notebook(s, d):
    shown = d.value("Type") if d is not None else None
    if shown is not None:
        return shown == "Notebook"
    return number(s, 0x05, 1) & 0x7F == NOTEBOOK


def processor_id(s, d):
    shown = d.value("ID") if d is not None else None
    if shown is not None:
        b = bytes(int(x, 16) for x in shown.split())
        return [int.from_bytes(b[:4], "little"), int.from_bytes(b[4:], "little")]
    return [number(s, 0x08, 4), number(s, 0x0C, 4)]


def current_speed(s, d):
    shown = d.value("Current Speed") if d is not None else None
    if shown is not None:
        return 0 if shown == "Unknown" else int(shown.split()[0])
    return number(s, 0x16, 2)


def processor_answers(s, d):
    version = answer_text(s, d, 0x10, "Version", empty=None)
    info = {"Type": s.type, "Length": s.length, "Handle": s.handle}
    info["SocketDesignation"] = answer_text(s, d, 0x04, "Socket Designation")[:CPUINFO_TEXT]
    info["ProcessorType"] = number(s, 0x05, 1)
    info["ProcessorFamily"] = number(s, 0x06, 1)
    info["ProcessorManufacturer"] = answer_text(s, d, 0x07, "Manufacturer")[:CPUINFO_TEXT]
    info["ProcessorIdLow"], info["ProcessorIdHigh"] = processor_id(s, d)
    info["ProcessorVersion"] = (version or "")[:CPUINFO_TEXT]
    info["Voltage"] = number(s, 0x11, 1)
    info["ExternalClock"] = number(s, 0x12, 2)
    info["MaxSpeed"] = number(s, 0x14, 2)
    info["CurrentSpeed"] = current_speed(s, d)
    info["Status"] = number(s, 0x18, 1)
    info["ProcessorUpgrade"] = number(s, 0x19, 1)
    return {
        "DMI_GetCPUVendor": answer_text(s, d, 0x07, "Manufacturer"),
        "DMI_GetCPUVersion": version,
        "DMI_GetCPUFamily": info["ProcessorFamily"],
        "DMI_GetCPUVoltage": info["Voltage"],
        "DMI_GetCPUID": [info["ProcessorIdLow"], info["ProcessorIdHigh"]],
        "DMI_GetMBClock": info["CurrentSpeed"],
        "DMI_GetMBSocket": answer_text(s, d, 0x04, "Socket Designation"),
        "DMI_GetCPUInfo": info,
    }


def expected_answers(pairs, revision):
    """pairs: (raw structure, decoded structure or None) in table order, as
    dmidecode read them; revision: (major, minor) of the entry point we read,
    or None when we find none."""
    first = {}
    for s, d in pairs:
        first.setdefault(s.type, (s, d))
    dmi20 = 1 if revision is not None and (revision[0] << 4 | revision[1]) >= 0x20 else 0
    board = first.get(2)
    maker = answer_text(*board, 0x04, "Manufacturer") if board else ""
    if SIGNATURE not in maker:
        return closed_answers(dmi20)

    answers = {"DMI_IsNOLTMB": 1, "DMI_IsDMI20BIOS": dmi20}
    for texts, structure_type in ((BIOS_TEXTS, 0), (BOARD_TEXTS, 2)):
        for name, offset, label in texts:
            found = first.get(structure_type)
            answers[name] = answer_text(*found, offset, label) if found else ""
    central = next(((s, d) for s, d in pairs if s.type == 4 and is_central(s, d)), None)
    answers.update(processor_answers(*central) if central else closed_processor_answers())
    chassis = first.get(3)
    answers["DMI_IsNoteBook"] = 1 if chassis and is_notebook(*chassis) else 0
    return answers


def shown_answers(answers):
    """Our answers with their texts as dmidecode would show them."""
    out = dict(answers)
    for name, value in answers.items():
        if isinstance(value, str):
            out[name] = shown_text(value, 1) if value else ""
    info = answers.get("DMI_GetCPUInfo")
    if isinstance(info, dict):
        out["DMI_GetCPUInfo"] = {k: shown_text(v, 1) if isinstance(v, str) and v else v
                                 for k, v in info.items()}
    return out
