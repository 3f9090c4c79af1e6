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

// Why a structure, with `room` bytes from it to the table's end, is not
// whole; in the order they are found.
enum class FrameFault : uint8_t {
    None,                // it is whole
    HeaderCut,           // fewer than 4 bytes are left for its header
    LengthBelow4,        // its Length is below 4
    PastTableEnd,        // its formatted area runs past the table's end
    StringsUnterminated, // its string set has no pair of NULs before the table's end
};

// What is wrong with the header and formatted area of the structure at
// `structure`: None when the 4-byte header fits, and its Length is at least 4
// and lies inside the room.
inline FrameFault FormattedAreaFault(const uint8_t *structure, std::size_t room) {
    if (room < kStructureHeaderSize) {
        return FrameFault::HeaderCut;
    }
    if (structure[1] < kStructureHeaderSize) {
        return FrameFault::LengthBelow4;
    }
    return structure[1] > room ? FrameFault::PastTableEnd : FrameFault::None;
}

inline bool FormattedAreaFits(const uint8_t *structure, std::size_t room) {
    return FormattedAreaFault(structure, room) == FrameFault::None;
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

// Why FrameStructure finds the structure at `structure` not whole; None when
// it is whole.
inline FrameFault StructureFault(const uint8_t *structure, std::size_t room) {
    FrameFault fault = FormattedAreaFault(structure, room);
    if (fault == FrameFault::None && StructureSize(structure, room) == 0) {
        fault = FrameFault::StringsUnterminated;
    }
    return fault;
}

// The structure at which a walk of a table ended, as the walk can tell it:
// why it is not whole (None: it is whole), and its type, Length and handle
// where its 4-byte header is there (zeros otherwise).
struct WalkEnd {
    FrameFault fault;
    uint8_t type;
    uint8_t length;
    uint16_t handle;
};

// The structure at `structure`, with `room` bytes from it to the table's
// end, as a walk that ended there tells it.
inline WalkEnd DescribeWalkEnd(const uint8_t *structure, std::size_t room) {
    WalkEnd end = {StructureFault(structure, room), 0, 0, 0};
    if (room >= kStructureHeaderSize) {
        end.type = structure[0];
        end.length = structure[1];
        end.handle = LoadWord(structure + 2);
    }
    return end;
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

// The sum of the `size` bytes at `bytes`, modulo 256. An entry point's
// checksum byte makes the bytes it covers add up to 0.
inline uint8_t ByteSum(const uint8_t *bytes, std::size_t size) {
    uint8_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return sum;
}

// The checksums of an entry point, as what the bytes each covers add up to.
struct EntryPointSums {
    char anchor[6];          // "_DMI_", "_SM_" or "_SM3_"
    std::size_t covered;     // the bytes its checksum covers: 15 for "_DMI_", as many as its
                             // length byte says for "_SM_" and "_SM3_" (no more than there are)
    uint8_t sum;             // what they add up to: 0 when the checksum is right
    bool hasIntermediate;    // "_SM_": its legacy "_DMI_" part at 10h has a checksum of its own
    uint8_t intermediateSum; // what that part's 15 bytes add up to (no more than there are)
};

// Sums the entry point at the start of the `size` bytes at `bytes`; false
// when none of the three anchors is there. Reads nothing outside `size`.
bool SumEntryPoint(const uint8_t *bytes, std::size_t size, EntryPointSums *out);

// True when every checksum of the entry point is right.
inline bool ChecksumsRight(const EntryPointSums &sums) {
    return sums.sum == 0 && (!sums.hasIntermediate || sums.intermediateSum == 0);
}

// The offset of the "_SM_" entry point of `area` (`size` bytes) whose legacy
// part is the "_DMI_" at `legacyAt`: it stands one paragraph before it.
// kNoAnchor when that "_DMI_" stands alone.
std::size_t SmbiosEntryPointAround(const uint8_t *area, std::size_t size, std::size_t legacyAt);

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

// The legacy entry point that the entry point at the start of `bytes` holds:
// itself for a bare "_DMI_", the "_DMI_" part at 10h of a "_SM_" one; false
// for a "_SM3_" one, which holds none, and when it does not fit in `size`.
bool ParseLegacyPart(const uint8_t *bytes, std::size_t size, LegacyEntryPoint *out);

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

// The first legacy "_DMI_" entry point of a window; false when there is none.
// The reader takes the same one: the first "_DMI_" anchor FindAnchor finds,
// which it decodes itself (ParseLegacyEntryPoint) for the fields it keeps.
inline bool FindWindowEntryPoint(const uint8_t *window, SmbiosEntryPointInfo *out) {
    return FindWindowEntryPoint(window, "_DMI_", out) != kNoAnchor;
}

// True when the table the entry point names lies wholly inside F0000h to
// FFFFFh, so that a window holding the entry point holds its table too.
bool TableLiesInWindow(const SmbiosEntryPointInfo &entryPoint);
