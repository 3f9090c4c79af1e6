#include "window_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output.h"
#include "reader/reader.h"
#include "reader/window_builder.h"
#include "tool_platform.h"

namespace {

// The window the tool serves from a file; the reader only ever reads it.
uint8_t fileWindow[kBiosWindowSize];

// Anything above a few megabytes is no image or dump of a DMI table.
constexpr long kLargestInput = 64L << 20;

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 &&
           bytes.size() <= static_cast<std::size_t>(kLargestInput)) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    bool failed = std::ferror(file) != 0;
    int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read it: " + std::strerror(readErrno);
        return false;
    }
    if (bytes.size() > static_cast<std::size_t>(kLargestInput)) {
        error = path + ": larger than 64 MiB, so no image or dump of a DMI table";
        return false;
    }
    return true;
}

bool LoadImage(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error) {
    if (bytes.size() != kBiosWindowSize) {
        error = path + ": an image of F0000h-FFFFFh must be 65536 bytes, this file has " +
                std::to_string(bytes.size());
        return false;
    }
    std::memcpy(fileWindow, bytes.data(), kBiosWindowSize);
    return true;
}

BuiltWindowInfo dumpInfo = {};
bool dumpLoaded = false;

bool LoadDump(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error) {
    SmbiosEntryPointInfo entry = {};
    if (!ParseSmbiosEntryPoint(bytes.data(), bytes.size(), &entry)) {
        error =
            path + ": no SMBIOS or DMI entry point at its start (not a dmidecode --dump-bin file)";
        return false;
    }
    if (!BuildWindowFromDump(bytes.data(), bytes.size(), fileWindow, &dumpInfo)) {
        error = path + ": the table its entry point names does not lie inside the file";
        return false;
    }
    dumpLoaded = true;
    return true;
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

bool PrepareWindow(const WindowSource &source, std::string &error) {
    if (source.kind == SourceKind::Machine) {
        UseFileWindow(nullptr);
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(source.path, bytes, error)) {
        return false;
    }
    bool loaded = source.kind == SourceKind::Image ? LoadImage(source.path, bytes, error)
                                                   : LoadDump(source.path, bytes, error);
    if (loaded) {
        UseFileWindow(fileWindow);
    }
    return loaded;
}

std::vector<std::string> ReadingNotes() {
    std::vector<std::string> notes;
    if (dumpLoaded && dumpInfo.truncated) {
        notes.push_back("the dump's table is larger than the window: its first " +
                        std::to_string(dumpInfo.structuresPlaced) +
                        " structures were placed in it");
    }
    if (WindowInUse() == nullptr) {
        notes.push_back("no window, so no DMI table: " + MachineWindowProblem());
        return notes;
    }
    for (const std::string &message : ModuleMessages()) {
        notes.push_back("TolvDmi: " + message);
    }
    if (DMI_EntryPoint == nullptr) {
        notes.push_back("no DMI table: the window holds no \"_DMI_\" entry point");
        return notes;
    }
    uint64_t physical = TablePhysicalAddress();
    uint64_t end = physical + DMI_EntryPoint->TableLength;
    if (physical < kBiosWindowPhysical || physical >= kBiosWindowPhysical + kBiosWindowSize) {
        notes.push_back("no records: the entry point names a table at " + Hex(physical) +
                        ", outside F0000h-FFFFFh");
    } else if (end > kBiosWindowPhysical + kBiosWindowSize) {
        notes.push_back("the table runs past FFFFFh: only the part inside the window was read");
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
