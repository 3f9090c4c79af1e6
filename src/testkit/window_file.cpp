// The window a saved file gives, and the words for it.
#include "window_file.h"

#include <cstring>

WindowFileResult WindowFromFile(const uint8_t *file, std::size_t size, uint8_t *window) {
    // Each byte of the window is written once: an image copied, a dump
    // built (the builder writes every byte, zeros where it refuses), or
    // zeros for a file that gives none.
    WindowFileResult result = {WindowFileOutcome::NeitherKind, {0, 0, false, false}};
    switch (KindOfSavedWindow(file, size)) {
    case SavedWindowKind::TooLarge:
        result.outcome = WindowFileOutcome::TooLarge;
        std::memset(window, 0, kBiosWindowSize);
        return result;
    case SavedWindowKind::Image:
        std::memcpy(window, file, kBiosWindowSize);
        result.outcome = WindowFileOutcome::Image;
        return result;
    case SavedWindowKind::Neither:
        std::memset(window, 0, kBiosWindowSize);
        return result;
    case SavedWindowKind::Dump:
        break;
    }
    if (!BuildWindowFromDump(file, size, window, &result.built)) {
        result.outcome = WindowFileOutcome::TableOutside;
        return result;
    }
    if (result.built.structuresPlaced == 0) {
        std::memset(window, 0, kBiosWindowSize);
        result.outcome = WindowFileOutcome::NoWholeStructure;
        return result;
    }
    result.outcome = WindowFileOutcome::Dump;
    return result;
}

void LineStart(DebugLine *line) {
    line->length = 0;
    line->text[0] = '\0';
}

void LineAppend(DebugLine *line, const char *text) {
    // One byte is kept for the NUL, and the length never passes that limit, so the room cannot
    // wrap. Longer text is cut: with 3 bytes of room, "image" goes in as "ima".
    std::size_t room = sizeof line->text - 1 - line->length;
    std::size_t length = std::strlen(text);
    if (length > room) {
        length = room;
    }
    std::memcpy(line->text + line->length, text, length);
    line->length += length;
    line->text[line->length] = '\0';
}

void LineAppendNumber(DebugLine *line, uint64_t value) {
    // The largest 64-bit value has 20 digits, so they fit with the NUL.
    char digits[24];
    std::size_t at = sizeof digits;
    digits[--at] = '\0';
    // Digits are written from the end backwards, 407 as 7, 0, 4. The body runs once even for 0,
    // which gives "0".
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    LineAppend(line, digits + at);
}

void AppendWindowFileOutcome(DebugLine *line, const WindowFileResult &result, std::size_t size) {
    switch (result.outcome) {
    case WindowFileOutcome::Image:
        LineAppend(line, "a 64 KiB image of F0000h-FFFFFh, as it is");
        return;
    case WindowFileOutcome::Dump:
        LineAppend(line, "a dmidecode dump, ");
        LineAppendNumber(line, result.built.structuresPlaced);
        LineAppend(line, result.built.structuresPlaced == 1 ? " structure" : " structures");
        LineAppend(line, " built into a window");
        if (result.built.truncated) {
            LineAppend(line, " (the rest of its table does not fit in 64 KiB)");
        }
        return;
    case WindowFileOutcome::TooLarge:
        LineAppend(line, "too large (");
        LineAppendNumber(line, size);
        LineAppend(line, " bytes) for a 64 KiB image or a dmidecode dump; no window");
        return;
    case WindowFileOutcome::NeitherKind:
        LineAppend(line, "neither a 64 KiB image of F0000h-FFFFFh (65536 bytes; this file has ");
        LineAppendNumber(line, size);
        LineAppend(line, ") nor a dmidecode dump (no _SM_, _SM3_ or _DMI_ entry point at its "
                         "start that names a table in the file); no window");
        return;
    case WindowFileOutcome::TableOutside:
        LineAppend(line, "a dmidecode dump whose entry point names a table beyond the file's ");
        LineAppendNumber(line, size);
        LineAppend(line, " bytes; no window");
        return;
    case WindowFileOutcome::NoWholeStructure:
        LineAppend(line, "a dmidecode dump whose table holds no whole structure; no window");
        return;
    }
}
