#include "window_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "notes.h"
#include "reader/reader.h"
#include "reader/window_builder.h"
#include "text.h"
#include "tool_platform.h"

namespace {

// The window the tool builds from a dump; the reader only ever reads it.
uint8_t fileWindow[kBiosWindowSize];

// Anything larger is no image or dump of a DMI table (the test kit's rule
// too).
constexpr std::size_t kLargestInput = kLargestSavedWindow;

// The file the tool reads, in memory of its own: read there straight, with
// no byte cleared first and none copied through another buffer. An image is
// served from it as it is.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    std::size_t size = 0;
};
FileBytes input;

// Room for the whole file and one byte more, so that the read that fills
// it up to its size also finds its end: the size the file states when it
// can be sought, else a page to begin with.
std::size_t FirstRoom(std::FILE *file) {
    constexpr std::size_t kPage = 4096;
    long end = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    if (std::fseek(file, 0, SEEK_SET) != 0 || end < 0) {
        return kPage;
    }
    auto size = static_cast<std::size_t>(end);
    return (size < kLargestInput ? size : kLargestInput) + 1;
}

// Twice the room, up to one byte past the largest input, keeping what was
// read: for files larger than they said (or that could not say).
void Grow(FileBytes &bytes, std::size_t &room) {
    std::size_t wider = room < kLargestInput / 2 ? room * 2 : kLargestInput + 1;
    std::unique_ptr<uint8_t[]> data(new uint8_t[wider]);
    std::memcpy(data.get(), bytes.data.get(), bytes.size);
    bytes.data = std::move(data);
    room = wider;
}

bool ReadWholeFile(const std::string &path, FileBytes &bytes, std::string &error) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::size_t room = FirstRoom(file);
    bytes.data.reset(new uint8_t[room]);
    bytes.size = 0;
    std::size_t got = 0;
    while (bytes.size <= kLargestInput &&
           (got = std::fread(bytes.data.get() + bytes.size, 1, room - bytes.size, file)) > 0) {
        bytes.size += got;
        if (bytes.size == room && room <= kLargestInput) {
            Grow(bytes, room);
        }
    }
    bool failed = std::ferror(file) != 0;
    int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read it: " + std::strerror(readErrno);
        return false;
    }
    if (bytes.size > kLargestInput) {
        error = path + ": larger than " + std::to_string(kLargestInput >> 20) +
                " MiB, so no image or dump of a DMI table";
        return false;
    }
    return true;
}

bool LoadImage(const std::string &path, const FileBytes &bytes, std::string &error) {
    SavedWindowKind kind = KindOfSavedWindow(bytes.data.get(), bytes.size);
    if (kind == SavedWindowKind::Dump) {
        error = path + ": an entry point at its start and " + std::to_string(bytes.size) +
                " bytes, so a dmidecode --dump-bin file, not an image: read it with --dump " + path;
        return false;
    }
    if (kind != SavedWindowKind::Image) {
        error = path + ": an image of F0000h-FFFFFh must be 65536 bytes, this file has " +
                std::to_string(bytes.size);
        return false;
    }
    UseFileWindow(bytes.data.get());
    return true;
}

// What the tool has to say of the dump it loaded.
struct LoadedDump {
    bool loaded;
    BuiltWindowInfo info;
    SmbiosEntryPointInfo entry;
    std::size_t tableHeld; // the file's bytes from the table's offset on
    EntryPointSums sums;
    unsigned announced;    // the structures its entry point announces (0: none)
    const uint8_t *table;  // the table as the window builder was given it, in the file's
    std::size_t tableSize; // bytes, which the tool keeps until it ends
};
LoadedDump dump = {};

// A file that is no dump but has the size of an image is most likely one.
bool RefuseDump(const std::string &path, const FileBytes &bytes, std::string &error,
                const std::string &why) {
    error = path + ": " + why;
    if (bytes.size == kBiosWindowSize) {
        error +=
            "; it has the 65536 bytes of an image of F0000h-FFFFFh: read it with --image " + path;
    }
    return false;
}

bool LoadDump(const std::string &path, const FileBytes &bytes, std::string &error) {
    SmbiosEntryPointInfo entry = {};
    if (!ParseSmbiosEntryPoint(bytes.data.get(), bytes.size, &entry)) {
        return RefuseDump(path, bytes, error,
                          "no SMBIOS or DMI entry point at its start, so not a dmidecode "
                          "--dump-bin file");
    }
    if (!BuildWindowFromDump(bytes.data.get(), bytes.size, fileWindow, &dump.info)) {
        return RefuseDump(path, bytes, error,
                          "the table its entry point names does not lie inside the file");
    }
    dump.loaded = true;
    dump.entry = entry;
    auto offset = static_cast<std::size_t>(entry.tableAddress);
    dump.tableHeld = bytes.size - offset;
    SumEntryPoint(bytes.data.get(), bytes.size, &dump.sums);
    LegacyEntryPoint legacy;
    dump.announced =
        ParseLegacyPart(bytes.data.get(), bytes.size, &legacy) ? legacy.structureCount : 0;
    dump.table = bytes.data.get() + offset;
    dump.tableSize = std::min<std::size_t>(entry.tableMaxLength, dump.tableHeld);
    UseFileWindow(fileWindow);
    return true;
}

// A dump whose entry point announces more table than the file holds, unless
// its table may be whole though short (ShortTableMayBeWhole).
void NoteCutDump(std::vector<std::string> &notes) {
    if (dump.loaded && dump.entry.tableMaxLength > dump.tableHeld &&
        !ShortTableMayBeWhole(dump.entry.major, dump.info)) {
        notes.push_back(Note(NoteId::DumpCut, {std::to_string(dump.entry.tableMaxLength),
                                               std::to_string(dump.tableHeld)}));
    }
    if (dump.loaded && dump.info.truncated) {
        notes.push_back(
            Note(NoteId::DumpLargerThanWindow, {std::to_string(dump.info.structuresPlaced)}));
    }
}

// A walk that ended at `at`, `room` bytes before the table's end, at the
// structure `end` tells of; whether the rest are zeros.
void NoteEnd(const uint8_t *at, std::size_t room, const WalkEnd &end, WalkReport *walk) {
    walk->ended = true;
    walk->unread = static_cast<uint32_t>(room);
    walk->end = end;
    walk->zerosFollow = std::all_of(at, at + room, [](uint8_t b) { return b == 0; });
}

// A dump's window ends where the window builder's run of whole structures
// ended in the dump's table; where that is before the table's end, and not
// for want of room, the walk is told of the dump's table.
void ReportDumpWalk(WalkReport *walk) {
    const std::size_t given = dump.tableSize;
    const std::size_t placed = dump.info.tableBytesPlaced;
    walk->announced = dump.announced;
    walk->length = static_cast<uint32_t>(given);
    walk->covered = !dump.info.truncated && dump.tableHeld >= dump.entry.tableMaxLength;
    if (walk->ended || dump.info.truncated || dump.info.endedAtEndOfTable || placed >= given) {
        return;
    }
    walk->offset = static_cast<uint32_t>(placed);
    walk->address = DMI_TablePhysicalAddress + placed;
    const uint8_t *at = dump.table + placed;
    NoteEnd(at, given - placed, DescribeWalkEnd(at, given - placed), walk);
}

// A wrong checksum of the entry point read, named by its anchor.
void NoteChecksums(std::vector<std::string> &notes) {
    EntryPointSums sums;
    if (!CheckedEntryPoint(&sums)) {
        return;
    }
    if (sums.sum != 0) {
        notes.push_back(
            Note(NoteId::ChecksumWrong, {"\"" + std::string(sums.anchor) + "\"",
                                         CountOf(sums.covered, "byte"), NumberText(sums.sum, 1)}));
    }
    if (sums.hasIntermediate && sums.intermediateSum != 0) {
        notes.push_back(
            Note(NoteId::IntermediateChecksumWrong,
                 {CountOf(kLegacyEntryPointSize, "byte"), NumberText(sums.intermediateSum, 1)}));
    }
}

// Why the walk stopped: the reason's word, and what of the structure there
// shows it.
std::string StopReasonText(const WalkReport &walk) {
    std::string reason = WalkStopReason(walk);
    const WalkEnd &end = walk.end;
    std::string header =
        "type " + NumberText(end.type, 1) + ", handle " + NumberText(end.handle, 2);
    switch (end.fault) {
    case FrameFault::HeaderCut:
        return reason;
    case FrameFault::LengthBelow4:
    case FrameFault::PastTableEnd:
        return reason + " (" + header + ", Length " + NumberText(end.length, 1) + ")";
    case FrameFault::None:
        return reason + " (" + header + ": no memory was left for its record)";
    case FrameFault::StringsUnterminated:
        break;
    }
    return reason + " (" + header + ")";
}

// Where and why the walk ended before the table's end, or what follows a
// whole table; and a whole table's count of structures.
void NoteWalk(std::vector<std::string> &notes) {
    WalkReport walk;
    if (!ReportWalk(&walk)) {
        return;
    }
    std::string offset = NumberText(walk.offset, 2);
    if (WalkStopped(walk)) {
        notes.push_back(
            Note(NoteId::WalkStopped,
                 {offset, HexAddress(walk.address), CountOf(walk.read, "whole structure"),
                  StopReasonText(walk), CountOf(walk.unread, "byte")}));
        return;
    }
    if (walk.ended && walk.zerosFollow) {
        notes.push_back(Note(NoteId::TablePadding,
                             {CountOf(walk.unread, "byte"), offset, HexAddress(walk.address)}));
    } else if (walk.ended) {
        notes.push_back(Note(NoteId::TableLengthWrong,
                             {std::to_string(walk.offset), CountOf(walk.length, "byte")}));
    }
    if (walk.covered && walk.announced != 0 && walk.read != walk.announced) {
        notes.push_back(Note(NoteId::StructureCountWrong,
                             {CountOf(walk.announced, "structure"), std::to_string(walk.read)}));
    }
}

std::string NoEntryPointNote(const uint8_t *window) {
    std::size_t sm3 = FindAnchor(window, kBiosWindowSize, "_SM3_");
    if (sm3 == kNoAnchor) {
        return Note(NoteId::NoLegacyEntryPoint);
    }
    char at[24];
    std::snprintf(at, sizeof at, "%05lXh", static_cast<long>(kBiosWindowPhysical + sm3));
    return Note(NoteId::Sm3EntryPointOnly, {at});
}

} // namespace

bool PrepareWindow(const WindowSource &source, std::string &error) {
    if (source.kind == SourceKind::Machine) {
        UseFileWindow(nullptr);
        return true;
    }
    dump = {}; // what a dump loaded before said, and its table in the file read before
    if (!ReadWholeFile(source.path, input, error)) {
        return false;
    }
    return source.kind == SourceKind::Image ? LoadImage(source.path, input, error)
                                            : LoadDump(source.path, input, error);
}

std::vector<std::string> ReadingNotes(ReaderResult read) {
    std::vector<std::string> notes = MachineWindowNotes();
    NoteCutDump(notes);
    switch (read) {
    case ReaderResult::NoWindow:
        notes.push_back(Note(NoteId::NoWindow, {MachineWindowProblem()}));
        return notes;
    case ReaderResult::NoEntryPoint:
        notes.push_back(NoEntryPointNote(WindowInUse()));
        return notes;
    case ReaderResult::NoMemory:
        notes.push_back(Note(NoteId::NoMemoryForEntryPoint));
        return notes;
    case ReaderResult::Read:
        break;
    }
    uint64_t physical = DMI_TablePhysicalAddress;
    uint64_t end = physical + DMI_EntryPoint->TableLength;
    constexpr uint64_t kWindowEnd = kBiosWindowPhysical + kBiosWindowSize;
    if (physical < kBiosWindowPhysical || physical >= kWindowEnd) {
        notes.push_back(Note(NoteId::TableOutsideWindow, {HexAddress(physical)}));
    } else if (end > kWindowEnd) {
        notes.push_back(Note(NoteId::TablePastWindow,
                             {std::to_string(DMI_EntryPoint->TableLength), HexAddress(physical),
                              std::to_string(kWindowEnd - physical)}));
    }
    NoteChecksums(notes);
    NoteWalk(notes);
    return notes;
}

bool ReportWalk(WalkReport *out) {
    if (DMI_EntryPoint == nullptr || DMI_WindowBase == nullptr) {
        return false;
    }
    const TableWalk &reader = DMI_TableWalk;
    WalkReport walk = {};
    walk.read = reader.read;
    walk.endOfTableRead = reader.endOfTableRead;
    walk.announced = DMI_EntryPoint->NumberOfStructures;
    walk.length = reader.length;
    walk.covered = walk.length == DMI_EntryPoint->TableLength;
    if (reader.ended) {
        // A walk ends only in a table inside the window, whose first byte
        // there the entry point's copy names.
        walk.offset = reader.endOffset;
        walk.address = DMI_TablePhysicalAddress + uint64_t{reader.endOffset};
        NoteEnd(DMI_EntryPoint->TableAddress + reader.endOffset, reader.unread, reader.end, &walk);
    }
    if (dump.loaded) {
        ReportDumpWalk(&walk);
    }
    *out = walk;
    return true;
}

bool WalkWhole(const WalkReport &walk) {
    return walk.ended &&
           ((walk.announced != 0 && walk.read >= walk.announced) || walk.endOfTableRead);
}

const char *WalkStopReason(const WalkReport &walk) {
    switch (walk.end.fault) {
    case FrameFault::HeaderCut:
        return "header-cut";
    case FrameFault::LengthBelow4:
        return "length-below-4";
    case FrameFault::PastTableEnd:
        return "past-table-end";
    case FrameFault::StringsUnterminated:
        return "strings-unterminated";
    case FrameFault::None:
        break;
    }
    return "no-memory";
}

bool CheckedEntryPoint(EntryPointSums *out) {
    if (dump.loaded) {
        *out = dump.sums;
        return true;
    }
    if (const EntryPointSums *machine = MachineEntryPoint()) {
        *out = *machine;
        return true;
    }
    const uint8_t *window = WindowInUse();
    if (window == nullptr || DMI_EntryPoint == nullptr) {
        return false;
    }
    std::size_t at = FindAnchor(window, kBiosWindowSize, "_DMI_");
    return at != kNoAnchor && SumEntryPoint(window + at, kBiosWindowSize - at, out);
}

std::string SourceName(const WindowSource &source) {
    switch (source.kind) {
    case SourceKind::Image:
        return "image " + source.path;
    case SourceKind::Dump:
        return "dump " + source.path;
    case SourceKind::Machine:
        break;
    }
    return "this machine";
}
