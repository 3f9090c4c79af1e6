/*
 * Turns two constant tables into the messages the tool prints and into the list of them in its
 * help, so that each wording is written once. Static assertions check the order of the rows and
 * the form of their texts at build time, which lets the functions below index by id and scan
 * without tests of their own. ScanNote splits a text into runs, placeholders and the cut; Fill
 * uses it to put values in for printing, ShownForm to make the shorter form for the help.
 * NotesHelp lays out the shown forms and the causes with Wrap. Nothing here changes after the
 * build, so the functions may be called in any order.
 */
#include "notes.h"

#include <vector>

namespace {

// The name in a placeholder matters only to the help; printing goes by position. DumpCut filled
// with 4096 and 1024 prints "announces 4096 bytes of table, the file holds 1024: the records go as
// far as the file does", while the help shows "announces N bytes of table, the file holds M: ...".
// A reworded text that changes the order of its placeholders therefore needs its callers changed
// too.
constexpr NoteRow kNotes[] = {
    {NoteId::Window, "window: {...}", "(text only) where the window came from"},
    {NoteId::DumpCut,
     "the entry point announces {N} bytes of table, the file holds {M}: |the records go as far "
     "as the file does",
     "a dump cut short; the records go as far as the file does"},
    {NoteId::DumpLargerThanWindow,
     "the dump's table is larger than the window: |its first {N} structures were placed in it",
     "a dump whose table outgrows the 64 KiB window; its first structures are kept"},
    {NoteId::TablePastWindow,
     "the entry point announces {N} bytes of table at {A}, the window holds {M}: |the records go "
     "as far as the window does",
     "an image whose table runs past FFFFFh"},
    {NoteId::TableOutsideWindow,
     "no records: the entry point names a table at {A}, outside F0000h-FFFFFh",
     "an image whose table lies elsewhere (read that machine's tables instead)"},
    {NoteId::NoLegacyEntryPoint, "no DMI table: the window holds no \"_DMI_\" entry point",
     "no legacy entry point in the window"},
    {NoteId::Sm3EntryPointOnly,
     "no DMI table: the area has only an SMBIOS 3.0 entry point |(\"_SM3_\" at {A}), which the "
     "legacy reader does not use; read its table with --dump (a dmidecode --dump-bin file) or "
     "from the machine's own tables (tolvdmi on that machine)",
     "only \"_SM3_\" in the window, which the legacy reader does not use; --dump, or the "
     "machine's own tables, read it"},
    {NoteId::NoMemoryForEntryPoint, "no DMI table: no memory was left for the entry point's copy",
     "the tool itself ran out of memory"},
    {NoteId::NoWindow, "no window, so no DMI table: {SOURCE: WHAT; ...}",
     "this machine gave no window; what each source gave, in order, in the words tolvdmi --help "
     "lists (Linux: /sys/firmware/dmi/tables, then /dev/mem, and \"needs root\" only to a "
     "process that is not root and was refused; Windows: why TolvHwIo.dll gave none)"},
    {NoteId::TableReadFromDevMem,
     "the table at {A}, which the {ANCHOR} entry point in /dev/mem names, was read from /dev/mem "
     "into the window",
     "no sysfs tables, and no \"_DMI_\" entry point names a table inside F0000h-FFFFFh (a table "
     "above 1 MiB, or an \"_SM3_\" entry point only)"},
    {NoteId::DevMemEndsInsideTable,
     "/dev/mem ends inside the table at {A}: the entry point announces {N} bytes of table, "
     "/dev/mem holds {M}: |the records go as far as it does",
     "the device ended first; the whole structures before its end are kept"},
    {NoteId::ChecksumWrong,
     "the {ANCHOR} entry point's checksum is wrong: the sum of its {N bytes} is {S}, not 0; |the "
     "table is read all the same",
     "the bytes of the entry point read do not add up to 0 (TOLVDMI.dll does not check them): "
     "the \"_DMI_\" one of a window; for --dump and /dev/mem, the \"_SM_\" or \"_SM3_\" one"},
    {NoteId::IntermediateChecksumWrong,
     "the \"_SM_\" entry point's intermediate checksum is wrong: |the sum of the {N bytes} of its "
     "\"_DMI_\" part is {S}, not 0; the table is read all the same",
     "(--dump and /dev/mem) the \"_DMI_\" part of an \"_SM_\" entry point does not add up to 0"},
    {NoteId::WalkStopped,
     "the walk stopped at offset {O} of the table ({A}), after {I whole structures}: {REASON ...}, "
     "with {U bytes} of the table unread",
     "a structure that is not whole ended the walk before the table's end, REASON saying why: "
     "header-cut (fewer than 4 bytes left for its header), length-below-4 (its Length), "
     "past-table-end (its formatted area runs past the table's end), strings-unterminated (no "
     "double NUL before the table's end); the records are those of the structures before it, as "
     "TOLVDMI.dll reads them"},
    {NoteId::TablePadding,
     "the table's last structure is followed by {N bytes} of padding (zeros), at offset {O} ({A})",
     "a whole table (every structure its entry point announces read, or its end-of-table "
     "structure) that ends in zero bytes: no stop"},
    {NoteId::TableLengthWrong,
     "the table's structures occupy {M} of its {N bytes}: |what follows them is neither a "
     "structure nor zeros",
     "a whole table (as for padding) whose length runs on past its structures in bytes that "
     "are not all zero"},
    {NoteId::StructureCountWrong, "the entry point announces {N structures}, the table holds {M}",
     "a whole table of another number of structures than its entry point announces (0 announces "
     "none); TOLVDMI.dll reads them all"},
    {NoteId::NoTableGettersClosed,
     "no DMI table was read, so every getter stays closed |(DMI_IsDMI20BIOS answers regardless)",
     "(text query only) why the getters fail"},
    {NoteId::WalkStoppedBeforeBoard,
     "the walk stopped at offset {O} of the table ({A}), before any base board structure, so "
     "every getter stays closed |(DMI_IsDMI20BIOS answers regardless)",
     "(text query only) why the getters fail"},
    {NoteId::NoBoardGettersClosed,
     "there is no base board structure, so every getter stays closed |(DMI_IsDMI20BIOS answers "
     "regardless)",
     "(text query only) why the getters fail"},
    {NoteId::NotNoltGettersClosed,
     "the base board's maker does not contain \"NOLT\", so every getter stays closed "
     "|(DMI_IsDMI20BIOS answers regardless)",
     "(text query only) why the getters fail"},
};

// The third member is a set of bits, so a wording shared by sysfs and /dev/mem stands in one row
// and is listed under both. In TableNotReadable the last placeholder's name is itself wording for
// the help; its value is the finished text of another row, such as "not readable (needs root)".
constexpr SourceSaysRow kSourceSays[] = {
    {SourceSaysId::NotPresent, "not present", kSaidOfSysfs | kSaidOfMemory},
    {SourceSaysId::NeedsRoot, "not readable (needs root)", kSaidOfSysfs | kSaidOfMemory},
    {SourceSaysId::NotReadable, "not readable ({REASON})", kSaidOfSysfs | kSaidOfMemory},
    {SourceSaysId::SysfsNoEntryPoint, "smbios_entry_point holds no SMBIOS or DMI entry point",
     kSaidOfSysfs},
    {SourceSaysId::SysfsNoTable, "the DMI file holds no table", kSaidOfSysfs},
    {SourceSaysId::MemoryNoAnchor, "no _DMI_, _SM_ or _SM3_ anchor in F0000h-FFFFFh",
     kSaidOfMemory},
    {SourceSaysId::MemoryEndsBeforeArea, "ends before FFFFFh", kSaidOfMemory},
    {SourceSaysId::TableNotReadable,
     "the {ANCHOR} entry point names a table at {A}, which is {not readable (...)}", kSaidOfMemory},
    {SourceSaysId::TableHasNothingWhole,
     "the {ANCHOR} entry point names a table at {A}, where there is no whole structure",
     kSaidOfMemory},
    {SourceSaysId::ToolFolderUnknown,
     "can't load TolvHwIo.dll: neither the folder of tolvdmi.exe nor the system folder is known",
     kSaidOfHwIo},
    {SourceSaysId::HwIoNotLoaded,
     "can't load {PATH or PATH}: put TolvHwIo.dll beside tolvdmi.exe, or in the system folder",
     kSaidOfHwIo},
    {SourceSaysId::HwIoIncorrect, "{PATH} is incorrect: NT_MapMemory or NT_UnMapMemory is missing",
     kSaidOfHwIo},
    {SourceSaysId::HwIoFoundNoWay,
     "TolvHwIo.dll found no way to this machine's BIOS area or firmware table", kSaidOfHwIo},
};

// Row n of each table is the one of id n, so that an id finds its row.
template <typename Row, std::size_t N> constexpr bool InIdOrder(const Row (&rows)[N]) {
    // NoteId and SourceSaysId give no explicit values, so they count from 0 and each id equals its
    // row's index. A row swapped, repeated or left out of the middle makes some id differ from i
    // and stops the build.
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(rows[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InIdOrder(kNotes), "the notes' rows are in NoteId order");
static_assert(InIdOrder(kSourceSays), "the sources' words are in SourceSaysId order");

// Every text of each table closes each "{" of a placeholder before the next
// opens or the text ends, and has at most one "|".
template <typename Row, std::size_t N> constexpr bool TextsWellFormed(const Row (&rows)[N]) {
    for (const Row &row : rows) {
        bool open = false;
        int cuts = 0;
        for (const char *p = row.text; *p != '\0'; ++p) {
            // Refuses a "{" inside a placeholder and a "}" outside one.
            if ((*p == '{' && open) || (*p == '}' && !open)) {
                return false;
            }
            // Stays true from a "{" up to its "}": over "{N}" it goes true, true, false. If it is
            // still true when the text ends, a brace was left open.
            open = *p == '{' || (open && *p != '}');
            cuts += *p == kShownEnd ? 1 : 0;
        }
        if (open || cuts > 1) {
            return false;
        }
    }
    return true;
}
// ScanNote's search for "}" has no test for the end of the text, so an unclosed brace would send
// it past the terminating NUL.
static_assert(TextsWellFormed(kNotes), "each note's placeholders are closed, one | at most");
static_assert(TextsWellFormed(kSourceSays), "each source's words' placeholders are closed");

// Calls onText(from, to) for each run of `text` outside its placeholders,
// onPlaceholder(from, to) with the NAME of each "{NAME}", and onCut() at a
// "|", where the shown form ends.
template <typename OnText, typename OnPlaceholder, typename OnCut>
void ScanNote(const char *text, OnText onText, OnPlaceholder onPlaceholder, OnCut onCut) {
    // For "at {A}: |more" the calls are onText("at "), onPlaceholder("A"), onText(": "), onCut(),
    // onText("more"). Runs may be empty, as when a text begins with a placeholder, and then from
    // equals to.
    const char *run = text;
    const char *p = text;
    for (; *p != '\0'; ++p) {
        if (*p == '{') {
            const char *close = p;
            while (*close != '}') { // TextsWellFormed: every "{" is closed
                ++close;
            }
            onText(run, p);
            onPlaceholder(p + 1, close);
            // Leaves p on the "}", which the loop's ++p steps over.
            p = close;
            run = close + 1;
        } else if (*p == kShownEnd) {
            onText(run, p);
            onCut();
            run = p + 1;
        }
    }
    onText(run, p);
}

// Each "{NAME}" of `text` replaced by the next of `values`, the "|" dropped.
std::string Fill(const char *text, std::initializer_list<std::string> values) {
    std::string out;
    // The position is shared with the lambda by reference, so each placeholder takes the value
    // after the one before it.
    auto value = values.begin();
    ScanNote(
        text, [&out](const char *from, const char *to) { out.append(from, to); },
        [&out, &value, &values](const char *from, const char *to) {
            // With no value left, the range is widened by one on both sides to take the braces
            // back in, and the placeholder is printed as written, for example "{M}". Values beyond
            // the last placeholder are ignored. A value is appended without being scanned, so a
            // file path that holds "{" or "|" comes out unchanged.
            out += value != values.end() ? *value++ : std::string(from - 1, to + 1);
        },
        [] {});
    return out;
}

constexpr std::size_t kHelpWidth = 78;

// The words of `text`, split where `separator` stands, laid out in lines of
// at most kHelpWidth columns (a word longer than that stands alone), every
// line indented by `indent`: help2man makes the lines of one indent one
// paragraph of the manual page, so that an item is never cut in two there. A
// line may end after a separator, whose last character (a space) is then
// dropped.
std::string Wrap(const std::string &text, std::size_t indent, const std::string &separator = " ") {
    std::vector<std::string> words;
    // A piece too long for a line of its own is laid out word by word; what
    // of the separator ends a line stays with its last word.
    const std::string tail = separator.substr(0, separator.size() - 1);
    auto add = [&words, &tail, indent](const std::string &piece, bool last) {
        std::string end = last ? "" : tail;
        // A piece that fits becomes one word with its spaces inside, which the layout below can't
        // break. At indent 8, a piece and its tail may take 70 columns together.
        if (indent + piece.size() + end.size() <= kHelpWidth) {
            words.push_back(piece + end);
            return;
        }
        std::size_t from = 0;
        for (std::size_t at; (at = piece.find(' ', from)) != std::string::npos; from = at + 1) {
            words.push_back(piece.substr(from, at - from));
        }
        // Only the last word takes the tail, so a bar ends a line and never begins one.
        words.push_back(piece.substr(from) + end);
    };
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size()) {
        add(text.substr(start, at - start), false);
    }
    // The rest after the last separator is added without a tail, since nothing follows it. A text
    // with no separator comes here whole.
    add(text.substr(start), true);
    std::string out(indent, ' ');
    std::size_t column = indent;
    bool lineEmpty = true;
    for (const std::string &word : words) {
        // The 1 is the space that would join the word to the line. At column 70 a word of 7 ends
        // at 78 and stays, one of 8 moves down. On an empty line the test is skipped, so a word
        // too long for any line is placed there without a blank line before it.
        if (!lineEmpty && column + 1 + word.size() > kHelpWidth) {
            out += '\n' + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out + '\n';
}

// What one source may say, its words apart by " | ", and a blank line: the
// sources' lists stand at one indent, and help2man would make one paragraph
// of two lists that touch.
std::string SourceSaysHelp(const char *source, unsigned which) {
    std::string says;
    for (const SourceSaysRow &row : kSourceSays) {
        // A row is listed when it shares a bit with `which`: NotPresent has 1 | 2 = 3, so it
        // matches kSaidOfSysfs and kSaidOfMemory but not kSaidOfHwIo, which is 4.
        if ((row.sources & which) != 0) {
            says += (says.empty() ? "" : " | ") + ShownForm(row.text);
        }
    }
    // The separator must be the same " | " that joined the rows above, so that lines break between
    // wordings where they can. The source's name belongs to the first piece and stays with the
    // first wording.
    return Wrap(std::string(source) + ": " + says, 8, " | ") + '\n';
}

} // namespace

// The pointer is to the constant table itself, valid for the whole run and not to be freed;
// `count` is overwritten with its number of rows.
const NoteRow *NoteRows(std::size_t &count) {
    count = sizeof kNotes / sizeof kNotes[0];
    return kNotes;
}

const SourceSaysRow *SourceSaysRows(std::size_t &count) {
    count = sizeof kSourceSays / sizeof kSourceSays[0];
    return kSourceSays;
}

std::string ShownForm(const char *text) {
    std::string out;
    bool cut = false;
    // Serves for runs and placeholders alike. ScanNote passes a placeholder's name without its
    // braces, so "{ANCHOR}" is shown as ANCHOR.
    auto add = [&out, &cut](const char *from, const char *to) {
        if (!cut) {
            out.append(from, to);
        }
    };
    ScanNote(text, add, add, [&out, &cut] {
        // ScanNote hands over the run before the bar first, so the dots follow it directly, and a
        // space written before the bar stays: "entry point |(" becomes "entry point ...". The scan
        // still goes on to the end of the text, and `cut` makes `add` drop the rest.
        out += cut ? "" : "...";
        cut = true;
    });
    return out;
}

std::string Note(NoteId id, std::initializer_list<std::string> values) {
    // The id is used as the index with no bounds test, so a new enumerator needs its row at the
    // same place in the table, the last one included. Values go in the order of the text:
    // TableReadFromDevMem takes the address and then the anchor.
    return Fill(kNotes[static_cast<std::size_t>(id)].text, values);
}

std::string SourceSays(SourceSaysId id, std::initializer_list<std::string> values) {
    // Here too the order is the row's own: TableNotReadable takes the anchor first, then the
    // address, then the reason.
    return Fill(kSourceSays[static_cast<std::size_t>(id)].text, values);
}

std::string NotesHelp() {
    std::string out;
    for (const NoteRow &row : kNotes) {
        // The note starts at column 0, its cause at 6 and the sources' lists at 8, so that the
        // different indents keep them apart as paragraphs in the manual page.
        out += Wrap(ShownForm(row.text), 0);
        out += Wrap(row.cause, 6);
        // The lists come after this row's cause because its text has only "SOURCE: WHAT" for them.
        // The order, sysfs and then /dev/mem, is the one in which NoLinuxWindowProblem reports
        // them.
        if (row.id == NoteId::NoWindow) {
            out += SourceSaysHelp(kSysfsSource, kSaidOfSysfs);
            out += SourceSaysHelp(kMemorySource, kSaidOfMemory);
            out += SourceSaysHelp(kHwIoSource, kSaidOfHwIo);
        }
    }
    return out;
}
