#include "window_source.h"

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

// Anything above a few megabytes is no image or dump of a DMI table.
constexpr std::size_t kLargestInput = std::size_t{64} << 20;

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
        error = path + ": larger than 64 MiB, so no image or dump of a DMI table";
        return false;
    }
    return true;
}

// A dump: an entry point at its start that names its table by an offset in
// the file. A window the tool saved begins with an entry point too (the
// window builder puts one at F0000h), but one that names its table by an
// address in F0000h-FFFFFh.
bool LooksLikeDump(const FileBytes &bytes) {
    SmbiosEntryPointInfo entry = {};
    return ParseSmbiosEntryPoint(bytes.data.get(), bytes.size, &entry) &&
           entry.tableAddress < kBiosWindowPhysical;
}

bool LoadImage(const std::string &path, const FileBytes &bytes, std::string &error) {
    if (bytes.size != kBiosWindowSize && LooksLikeDump(bytes)) {
        error = path + ": an entry point at its start and " + std::to_string(bytes.size) +
                " bytes, so a dmidecode --dump-bin file, not an image: read it with --dump " + path;
        return false;
    }
    if (bytes.size != kBiosWindowSize) {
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
    dump.tableHeld = bytes.size - static_cast<std::size_t>(entry.tableAddress);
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
    return notes;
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
