"""Differences between dmidecode's reading of a window and ours where ours is
right. Each entry names the bytes it concerns (hex: an entry point, or a
structure's formatted area), the scope and field of the comparison ("what",
None for any), and why we differ. A difference not listed here fails its
window.

Presentation is not a difference and is handled by the comparison itself:
dmidecode shows no text as "Not Specified" (string number 0) or
"<BAD INDEX>" (a number beyond the structure's texts) where we keep null,
shows every byte outside 20h-7Eh of a text as ".", and decodes numbers that
we keep raw.
"""

SMBIOS3_ONLY_WHY = (
    "The window holds only an SMBIOS 3.0 entry point (\"_SM3_\", 24 bytes, table address "
    "0F59C0h) and no legacy \"_DMI_\" anchor on a 16-byte boundary. dmidecode takes the 3.0 "
    "entry point and reads its table; TolvDmi looks for the legacy \"_DMI_\" anchor alone "
    "(the one DMI 2.0 firmware has, and SMBIOS 2.x firmware carries at offset 10h of its "
    "\"_SM_\" entry point), so it finds no entry point: no records, every getter fails and "
    "DMI_IsDMI20BIOS answers 0. The comparison then holds us to exactly that."
)

EXPECTED_DIFFERENCES = [
    {
        "scope": "entry point",
        # samples/i440fx-smbios3-only.bin: QEMU -machine pc,smbios-entry-point-type=64
        "bytes": "5f534d335f4a180300000100e0010000c0590f0000000000",
        "what": "entry point",
        "why": SMBIOS3_ONLY_WHY,
    },
]
