// What the record builders share: reading a field of the structure under the
// cursor, resolving its string numbers, and creating and linking a record.
#pragma once

#include <cstdint>
#include <cstring>

#include "reader.h"
#include "record_heap.h"

// Formatted area of one structure. The walk has checked that all Length
// bytes lie inside the table and the window.
struct StructureBytes {
    const uint8_t *start;
    uint8_t length;
};

inline StructureBytes StructureAt(const uint8_t *cursor) {
    return {cursor, cursor[1]};
}

// The one rule for every field wider than a byte, and for bytes too: a field
// is read only when it lies wholly inside Length. One that lies wholly or
// partly beyond it reads as 0, never half from the formatted area and half
// from the string set after it.
inline bool FieldInside(StructureBytes s, unsigned offset, unsigned width) {
    return RangeInside(offset, width, s.length);
}

// Little-endian field of one, two or four bytes at `offset`, 0 when not
// inside.
inline uint32_t ReadField(StructureBytes s, unsigned offset, unsigned width) {
    if (!FieldInside(s, offset, width)) {
        return 0;
    }
    const uint8_t *field = s.start + offset;
    switch (width) {
    case 1:
        return field[0];
    case 2:
        return LoadWord(field);
    default:
        return LoadDword(field);
    }
}

// A field of `width` bytes kept in their order (as the eight BIOS
// Characteristics bytes are), all zero when not inside.
inline void ReadFieldBytes(StructureBytes s, unsigned offset, uint8_t *out, unsigned width) {
    if (FieldInside(s, offset, width)) {
        std::memcpy(out, s.start + offset, width);
    } else {
        std::memset(out, 0, width);
    }
}

inline uint8_t ReadByte(StructureBytes s, unsigned offset) {
    return static_cast<uint8_t>(ReadField(s, offset, 1));
}
inline uint16_t ReadWord(StructureBytes s, unsigned offset) {
    return static_cast<uint16_t>(ReadField(s, offset, 2));
}
inline uint32_t ReadDword(StructureBytes s, unsigned offset) {
    return ReadField(s, offset, 4);
}

// Text n of the string set collected last; null for 0 and for a number
// beyond that set's count. For a builder that collects its structure's set
// (StringSetUse::Collect) that set is its own, so its record never borrows an
// earlier structure's text; a builder that steps over its set would get the
// texts of the last structure that collected one, so those read no texts.
inline const char *ResolveString(unsigned number) {
    return number >= 1 && number <= DMI_StringCount ? DMI_StringSlots[number] : nullptr;
}

// The text named by the string number at `offset`.
inline const char *ReadText(StructureBytes s, unsigned offset) {
    return ResolveString(ReadByte(s, offset));
}

// Appends a record at the tail of its type's list. The module keeps the tail
// of every list, so a long list costs nothing more per record.
template <typename R> void AppendRecord(R *record) {
    void *&tail = DMI_TypeTails[R::kStructureType];
    if (tail == nullptr) {
        DMI_TypeLists[R::kStructureType] = record;
    } else {
        static_cast<R *>(tail)->Next = record;
    }
    tail = record;
}

// A zeroed record of type R with the structure's header copied, not yet in
// its list; null when no memory is left.
template <typename R> R *NewRecord(StructureBytes s) {
    auto *record = static_cast<R *>(AllocateRecordMemory(sizeof(R)));
    if (record == nullptr) {
        return nullptr;
    }
    std::memset(static_cast<void *>(record), 0, sizeof(R));
    record->Type = s.start[0];
    record->Length = s.length;
    record->Handle = ReadWord(s, 2);
    return record;
}

// How a builder finds the next structure.
enum class StringSetUse {
    Collect,  // its texts go into the string slots
    StepOver, // the structure has no texts of its own; the slots stay as they are
};

// Frames the structure under the cursor, creates its record and lets `fill`
// set the fields, then links the record and moves the cursor on. The cursor
// becomes null, which ends the walk, when the string set does not fit or no
// memory is left (`fill` returns false when an array of its own could not be
// allocated): the record is then in no list, whichever allocation failed, so
// no record is ever seen without its array.
template <typename R, typename Fill>
void BuildRecord(const uint8_t *&cursor, StringSetUse use, Fill fill) {
    StructureBytes s = StructureAt(cursor);
    const uint8_t *next =
        use == StringSetUse::Collect ? CollectStringSet(cursor) : StepOverStringSet(cursor);
    R *record = next != nullptr ? NewRecord<R>(s) : nullptr;
    if (record == nullptr || !fill(*record, s)) {
        cursor = nullptr;
        return;
    }
    AppendRecord(record);
    cursor = next;
}
