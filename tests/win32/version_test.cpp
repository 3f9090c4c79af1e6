// The version resources of the built DLLs and tool, read back from the files
// and walked node by node, so that a missing, extra or misspelt entry shows.
#include <windows.h>

#include "check.h"

#include <cstdio>
#include <cstring>

#include "harness.h"

namespace {

using Strings = std::vector<std::string>;

uint16_t Word16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Word32(const uint8_t *p) {
    return Word16(p) | static_cast<uint32_t>(Word16(p + 2)) << 16;
}

std::size_t Align4(std::size_t n) {
    return (n + 3) & ~std::size_t{3};
}

std::string VersionText(uint32_t high, uint32_t low) {
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

// The fixed part of the root node.
void DescribeFixedInfo(const uint8_t *v, std::size_t size, Strings *out) {
    if (size != sizeof(VS_FIXEDFILEINFO) || Word32(v) != 0xFEEF04BD) {
        out->push_back("no fixed file info");
        return;
    }
    out->push_back("FileVersion " + VersionText(Word32(v + 8), Word32(v + 12)));
    out->push_back("ProductVersion " + VersionText(Word32(v + 16), Word32(v + 20)));
    out->push_back("FileFlagsMask " + Hex(Word32(v + 24)));
    out->push_back("FileFlags " + Hex(Word32(v + 28)));
    out->push_back("FileOS " + Hex(Word32(v + 32)));
    out->push_back("FileType " + Hex(Word32(v + 36)));
    out->push_back("FileSubtype " + Hex(Word32(v + 40)));
}

// The value of a node: a text (type 1) or words (type 0).
std::string DescribeValue(const uint8_t *v, std::size_t size, uint16_t type) {
    std::string text;
    if (type == 1) {
        bool terminated = false;
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            uint16_t c = Word16(v + i);
            if (c == 0) {
                terminated = true;
                break;
            }
            text += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return "\"" + text + "\"" + (terminated ? "" : " (no NUL)");
    }
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text += (i == 0 ? "" : " ") + Hex(Word16(v + i));
    }
    return text;
}

// Walks one node at `p` (at most `room` bytes) and lists it and its children
// as "path = value"; returns the node's length, 0 when it is malformed.
// The root's own key is left out of the paths.
std::size_t WalkNode(const uint8_t *p, std::size_t room, bool root, const std::string &parent,
                     Strings *out) {
    if (room < 6) {
        return 0;
    }
    std::size_t length = Word16(p);
    std::size_t valueLength = Word16(p + 2);
    uint16_t type = Word16(p + 4);
    if (length < 6 || length > room) {
        return 0;
    }
    std::string key;
    std::size_t at = 6;
    while (at + 1 < length && Word16(p + at) != 0) {
        key += static_cast<char>(Word16(p + at));
        at += 2;
    }
    at = Align4(at + 2);
    std::size_t valueBytes = type == 1 ? valueLength * 2 : valueLength;
    if (at + valueBytes > length) {
        return 0;
    }
    std::string path = parent.empty() ? key : parent + "/" + key;
    if (root) {
        DescribeFixedInfo(p + at, valueBytes, out);
    } else if (valueBytes > 0) {
        out->push_back(path + " = " + DescribeValue(p + at, valueBytes, type));
    }
    for (at = Align4(at + valueBytes); at < length;) {
        std::size_t child = WalkNode(p + at, length - at, false, root ? "" : path, out);
        if (child == 0) {
            out->push_back(path + ": malformed child");
            break;
        }
        at = Align4(at + child);
    }
    return length;
}

Strings VersionResource(const std::string &path) {
    HMODULE file = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (file == nullptr) {
        return {"cannot open " + path};
    }
    Strings out;
    HRSRC found = FindResourceA(file, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
    HGLOBAL loaded = found != nullptr ? LoadResource(file, found) : nullptr;
    if (loaded == nullptr) {
        out.push_back("no version resource");
    } else {
        auto *bytes = static_cast<const uint8_t *>(LockResource(loaded));
        WalkNode(bytes, SizeofResource(file, found), true, "", &out);
    }
    FreeLibrary(file);
    return out;
}

// The version the header gives (where it is written), its numbers joined by
// `separator`.
std::string HeaderVersion(const char *separator) {
    return std::to_string(TOLVDMI_VERSION_MAJOR) + separator +
           std::to_string(TOLVDMI_VERSION_MINOR) + separator +
           std::to_string(TOLVDMI_VERSION_PATCH) + separator +
           std::to_string(TOLVDMI_VERSION_TWEAK);
}

// What the resource of a DLL (file type 2) or a program (1) must hold: the
// header's version, the texts callers check, and the width in Comments.
Strings Resource(const char *description, const char *original, const char *fileType) {
    Strings lines = {"FileVersion " + HeaderVersion("."),
                     "ProductVersion " + HeaderVersion("."),
                     "FileFlagsMask 3Fh",
                     "FileFlags 0h",
                     "FileOS 40004h",
                     std::string("FileType ") + fileType,
                     "FileSubtype 0h"};
    const std::string table = "StringFileInfo/040904B0/";
    const std::string version = HeaderVersion(", ");
    for (const std::string &line : Strings{
             std::string("Comments = \"") +
                 (sizeof(void *) == 8 ? "64-bit (x64)" : "32-bit (x86)") + "\"",
             "CompanyName = \"NOLT\"",
             "FileDescription = \"" + std::string(description) + "\"",
             "FileVersion = \"" + version + "\"",
             "InternalName = \"" + std::string(description) + "\"",
             "OriginalFilename = \"" + std::string(original) + "\"",
             "ProductName = \"NOLT TolvDmi\"",
             "ProductVersion = \"" + version + "\"",
         }) {
        lines.push_back(table + line);
    }
    lines.push_back("VarFileInfo/Translation = 409h 4B0h");
    return lines;
}

TEST(VersionResource, OfEachBinaryHoldsExactlyTheVersionAndTexts) {
    EXPECT_EQ(VersionResource(BuildFolder() + "TOLVDMI.dll"),
              Resource("TolvDmi", "TolvDmi.dll", "2h"));
    EXPECT_EQ(VersionResource(BuildFolder() + "TolvHwIo.dll"),
              Resource("TolvHwIo", "TolvHwIo.dll", "2h"));
    EXPECT_EQ(VersionResource(BuildFolder() + "tolvdmi.exe"),
              Resource("tolvdmi", "tolvdmi.exe", "1h"));
}

} // namespace
