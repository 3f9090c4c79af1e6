// The bytes of the SMBIOS format, read and written in one place: little-endian
// loads and stores, the one range check, the framing of a structure, the
// anchor search on paragraph boundaries and the decoding of the entry points
// ("_DMI_", "_SM_", "_SM3_"). Everything that reads a BIOS area, a table or an
// entry point goes through these. Portable; no OS calls. Every function takes
// the size of what it reads and reads nothing outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The BIOS area that holds the legacy entry point and its table: physical
// F0000h to FFFFFh, read as a 64 KiB window in which F0000h + k is at offset k.
constexpr uint32_t kBiosWindowPhysical = 0xF0000;
constexpr std::size_t kBiosWindowSize = 0x10000;

// Entry points stand on 16-byte boundaries.
constexpr std::size_t kParagraph = 16;

// Every structure opens with its type, its Length and its 16-bit handle.
constexpr std::size_t kStructureHeaderSize = 4;
constexpr uint8_t kEndOfTableType = 127;

// The legacy "_DMI_" entry point: 15 bytes, and where its fields lie.
constexpr std::size_t kLegacyEntryPointSize = 15;
constexpr std::size_t kLegacyChecksumAt = 0x05;
constexpr std::size_t kLegacyTableLengthAt = 0x06;
constexpr std::size_t kLegacyTableAddressAt = 0x08;
constexpr std::size_t kLegacyStructureCountAt = 0x0C;
constexpr std::size_t kLegacyRevisionAt = 0x0E;

inline uint16_t LoadWord(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t LoadDword(const uint8_t *p) {
    return static_cast<uint32_t>(LoadWord(p)) | static_cast<uint32_t>(LoadWord(p + 2)) << 16;
}

inline uint64_t LoadQword(const uint8_t *p) {
    return static_cast<uint64_t>(LoadDword(p)) | static_cast<uint64_t>(LoadDword(p + 4)) << 32;
}

inline void StoreWord(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreDword(uint8_t *p, uint32_t v) {
    StoreWord(p, static_cast<uint16_t>(v));
    StoreWord(p + 2, static_cast<uint16_t>(v >> 16));
}

// True when `length` bytes from `offset` lie inside `size` bytes. Written
// without the sum offset + length, so that no value near the top of the
// range wraps around into a small one.
constexpr bool RangeInside(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

// True when the structure at `structure`, with `room` bytes from it to the
// table's end, has its header and its formatted area inside: the 4-byte
// header fits, and its Length is at least 4 and lies inside the room.
inline bool FormattedAreaFits(const uint8_t *structure, std::size_t room) {
    return room >= kStructureHeaderSize && structure[1] >= kStructureHeaderSize &&
           structure[1] <= room;
}

// The size of the whole structure at `structure` (formatted area and string
// set), with `room` bytes from it to the table's end; 0 when it is not whole:
// its formatted area does not fit, or no pair of NULs ends its string set
// inside the room. The string set ends at the first pair of NULs from the end
// of the formatted area. On the way, onText(text) is called for each text of
// the set before the first empty one, in order: one pass frames the
// structure and finds its texts.
template <typename OnText>
std::size_t FrameStructure(const uint8_t *structure, std::size_t room, OnText &&onText) {
    if (!FormattedAreaFits(structure, room)) {
        return 0;
    }
    const uint8_t *limit = structure + room;
    const uint8_t *text = structure + structure[1];
    bool texts = true; // no empty text met yet
    for (;;) {
        const uint8_t *nul = text;
        while (nul < limit && *nul != 0) {
            ++nul;
        }
        if (limit - nul < 2) {
            return 0; // the text's NUL or the one after it is missing
        }
        if (nul == text) {
            texts = false;
        } else if (texts) {
            onText(text);
        }
        if (nul[1] == 0) {
            return static_cast<std::size_t>(nul + 2 - structure);
        }
        text = nul + 1;
    }
}

inline std::size_t StructureSize(const uint8_t *structure, std::size_t room) {
    return FrameStructure(structure, room, [](const uint8_t *) {});
}

// True when the `size` bytes at `bytes` begin with the `length` bytes of
// `anchor`.
inline bool HasAnchor(const uint8_t *bytes, std::size_t size, const char *anchor,
                      std::size_t length) {
    return size >= length && bytes[0] == static_cast<uint8_t>(anchor[0]) &&
           std::memcmp(bytes, anchor, length) == 0;
}

// The same for a NUL-terminated `anchor`.
inline bool HasAnchor(const uint8_t *bytes, std::size_t size, const char *anchor) {
    return HasAnchor(bytes, size, anchor, std::strlen(anchor));
}

// The offset of the first paragraph of the `size` bytes at `area` that
// begins with `anchor`; kNoAnchor when none does.
constexpr std::size_t kNoAnchor = SIZE_MAX;
inline std::size_t FindAnchor(const uint8_t *area, std::size_t size, const char *anchor) {
    std::size_t length = std::strlen(anchor);
    for (std::size_t offset = 0; offset < size; offset += kParagraph) {
        if (HasAnchor(area + offset, size - offset, anchor, length)) {
            return offset;
        }
    }
    return kNoAnchor;
}

// The fields of a legacy "_DMI_" entry point, as it holds them.
struct LegacyEntryPoint {
    uint8_t checksum;
    uint16_t tableLength;
    uint32_t tableAddress; // physical
    uint16_t structureCount;
    uint8_t bcdRevision; // major in the high nibble, minor in the low one
};

// Decodes the legacy entry point at the start of `bytes`; false when there is
// no "_DMI_" there or its 15 bytes do not fit in `size`.
bool ParseLegacyEntryPoint(const uint8_t *bytes, std::size_t size, LegacyEntryPoint *out);

// What an SMBIOS entry point ("_SM_" 2.x, "_SM3_" 3.x, or a bare legacy
// "_DMI_") says about its table.
struct SmbiosEntryPointInfo {
    uint8_t major;
    uint8_t minor;
    uint64_t tableAddress;   // as the entry point states it
    uint32_t tableMaxLength; // length (2.x and legacy) or maximum size (3.x)
};

// Decodes the entry point at the start of `bytes`; false when none is there
// or it does not fit in `size`. A "_SM_" entry point must hold the legacy
// "_DMI_" at 10h, whose length and address it gives. A bare "_DMI_" gives
// major.minor from its BCD revision byte. Checksums and the entry point's own
// length byte are not checked (the reader does not check them either); every
// field read lies inside `size`.
bool ParseSmbiosEntryPoint(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out);

// Finds the first `anchor` ("_DMI_", "_SM_" or "_SM3_") on a 16-byte
// boundary of a 64 KiB window and decodes that entry point; its offset in
// the window, or kNoAnchor when there is none or the first one does not
// decode.
std::size_t FindWindowEntryPoint(const uint8_t *window, const char *anchor,
                                 SmbiosEntryPointInfo *out);

// The first legacy "_DMI_" entry point of a window, as the reader finds it;
// false when there is none.
inline bool FindWindowEntryPoint(const uint8_t *window, SmbiosEntryPointInfo *out) {
    return FindWindowEntryPoint(window, "_DMI_", out) != kNoAnchor;
}

// True when the table the entry point names lies wholly inside F0000h to
// FFFFFh, so that a window holding the entry point holds its table too.
bool TableLiesInWindow(const SmbiosEntryPointInfo &entryPoint);
