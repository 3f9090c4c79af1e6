// The SMBIOS format's framing, anchor search and entry-point decoding.
#include "smbios_format.h"

#include <cstring>

namespace {

constexpr std::size_t kSm2LegacyAt = 0x10;
constexpr std::size_t kSm2MajorAt = 0x06;
constexpr std::size_t kSm2MinorAt = 0x07;
constexpr std::size_t kSm3MajorAt = 0x07;
constexpr std::size_t kSm3MinorAt = 0x08;
constexpr std::size_t kSm3MaxSizeAt = 0x0C;
constexpr std::size_t kSm3TableAddressAt = 0x10;
// Where the "_SM_" and "_SM3_" entry points give their own length.
constexpr std::size_t kSm2LengthAt = 0x05;
constexpr std::size_t kSm3LengthAt = 0x06;
// Where the last field read ends: "_SM_" entry points may be 1Eh or 1Fh
// bytes long, and only the fields up to the legacy part's table address are
// needed; a legacy part inside one needs no more than those either.
constexpr std::size_t kLegacyTableFieldsEnd = kLegacyTableAddressAt + 4;
constexpr std::size_t kSm2FieldsEnd = kSm2LegacyAt + kLegacyTableFieldsEnd;
constexpr std::size_t kSm3FieldsEnd = kSm3TableAddressAt + 8;

// The table fields of a legacy "_DMI_" entry point, the last ones that a
// "_SM_" entry point needs of the legacy part it holds.
bool ParseLegacyTable(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out) {
    if (!HasAnchor(bytes, size, "_DMI_") || size < kLegacyTableFieldsEnd) {
        return false;
    }
    out->tableMaxLength = LoadWord(bytes + kLegacyTableLengthAt);
    out->tableAddress = LoadDword(bytes + kLegacyTableAddressAt);
    return true;
}

bool ParseSm3(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out) {
    if (size < kSm3FieldsEnd) {
        return false;
    }
    out->major = bytes[kSm3MajorAt];
    out->minor = bytes[kSm3MinorAt];
    out->tableMaxLength = LoadDword(bytes + kSm3MaxSizeAt);
    out->tableAddress = LoadQword(bytes + kSm3TableAddressAt);
    return true;
}

bool ParseSm2(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out) {
    if (size < kSm2FieldsEnd || !ParseLegacyTable(bytes + kSm2LegacyAt, size - kSm2LegacyAt, out)) {
        return false;
    }
    out->major = bytes[kSm2MajorAt];
    out->minor = bytes[kSm2MinorAt];
    return true;
}

// A bare legacy entry point, whose BCD revision gives the version.
bool ParseLegacy(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out) {
    LegacyEntryPoint legacy;
    if (!ParseLegacyEntryPoint(bytes, size, &legacy)) {
        return false;
    }
    out->major = static_cast<uint8_t>(legacy.bcdRevision >> 4);
    out->minor = static_cast<uint8_t>(legacy.bcdRevision & 0x0F);
    out->tableMaxLength = legacy.tableLength;
    out->tableAddress = legacy.tableAddress;
    return true;
}

} // namespace

bool ParseLegacyEntryPoint(const uint8_t *bytes, std::size_t size, LegacyEntryPoint *out) {
    if (bytes == nullptr || size < kLegacyEntryPointSize || !HasAnchor(bytes, size, "_DMI_")) {
        return false;
    }
    out->checksum = bytes[kLegacyChecksumAt];
    out->tableLength = LoadWord(bytes + kLegacyTableLengthAt);
    out->tableAddress = LoadDword(bytes + kLegacyTableAddressAt);
    out->structureCount = LoadWord(bytes + kLegacyStructureCountAt);
    out->bcdRevision = bytes[kLegacyRevisionAt];
    return true;
}

bool ParseLegacyPart(const uint8_t *bytes, std::size_t size, LegacyEntryPoint *out) {
    if (bytes != nullptr && HasAnchor(bytes, size, "_SM_")) {
        return size > kSm2LegacyAt &&
               ParseLegacyEntryPoint(bytes + kSm2LegacyAt, size - kSm2LegacyAt, out);
    }
    return ParseLegacyEntryPoint(bytes, size, out);
}

bool ParseSmbiosEntryPoint(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out) {
    if (bytes == nullptr || out == nullptr) {
        return false;
    }
    if (HasAnchor(bytes, size, "_SM3_")) {
        return ParseSm3(bytes, size, out);
    }
    if (HasAnchor(bytes, size, "_SM_")) {
        return ParseSm2(bytes, size, out);
    }
    return ParseLegacy(bytes, size, out);
}

std::size_t FindWindowEntryPoint(const uint8_t *window, const char *anchor,
                                 SmbiosEntryPointInfo *out) {
    if (window == nullptr || out == nullptr) {
        return kNoAnchor;
    }
    std::size_t offset = FindAnchor(window, kBiosWindowSize, anchor);
    if (offset == kNoAnchor ||
        !ParseSmbiosEntryPoint(window + offset, kBiosWindowSize - offset, out)) {
        return kNoAnchor;
    }
    return offset;
}

bool SumEntryPoint(const uint8_t *bytes, std::size_t size, EntryPointSums *out) {
    if (bytes == nullptr || out == nullptr) {
        return false;
    }
    bool sm3 = HasAnchor(bytes, size, "_SM3_");
    bool sm2 = !sm3 && HasAnchor(bytes, size, "_SM_");
    if (!sm3 && !sm2 && !HasAnchor(bytes, size, "_DMI_")) {
        return false;
    }
    *out = {};
    const char *anchor = sm3 ? "_SM3_" : sm2 ? "_SM_" : "_DMI_";
    std::memcpy(out->anchor, anchor, std::strlen(anchor) + 1);
    std::size_t stated = kLegacyEntryPointSize;
    if (sm2 || sm3) {
        std::size_t lengthAt = sm3 ? kSm3LengthAt : kSm2LengthAt;
        stated = lengthAt < size ? bytes[lengthAt] : 0;
    }
    out->covered = stated < size ? stated : size;
    out->sum = ByteSum(bytes, out->covered);
    if (sm2) {
        std::size_t part = size > kSm2LegacyAt ? size - kSm2LegacyAt : 0;
        out->hasIntermediate = true;
        out->intermediateSum =
            part == 0 ? 0
                      : ByteSum(bytes + kSm2LegacyAt,
                                part < kLegacyEntryPointSize ? part : kLegacyEntryPointSize);
    }
    return true;
}

std::size_t SmbiosEntryPointAround(const uint8_t *area, std::size_t size, std::size_t legacyAt) {
    if (area == nullptr || legacyAt < kSm2LegacyAt || legacyAt > size) {
        return kNoAnchor;
    }
    std::size_t at = legacyAt - kSm2LegacyAt;
    return HasAnchor(area + at, size - at, "_SM_") ? at : kNoAnchor;
}

bool TableLiesInWindow(const SmbiosEntryPointInfo &entryPoint) {
    return entryPoint.tableAddress >= kBiosWindowPhysical &&
           RangeInside(entryPoint.tableAddress - kBiosWindowPhysical, entryPoint.tableMaxLength,
                       kBiosWindowSize);
}
