// Every note the tool prints, and the words for what each source of this
// machine's window gave: one table each, from which the tool prints its notes
// and `tolvdmi --help` lists them with their causes.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

// The notes, in the order --help lists them.
enum class NoteId {
    Window,  // where the window came from (text only)
    DumpCut, // a dump cut short
    DumpLargerThanWindow,
    TablePastWindow, // an image whose table runs past FFFFFh
    TableOutsideWindow,
    NoLegacyEntryPoint,
    Sm3EntryPointOnly,
    NoMemoryForEntryPoint,
    NoWindow, // this machine gave no window
    TableReadFromDevMem,
    DevMemEndsInsideTable,
    ChecksumWrong, // an entry point's checksum
    IntermediateChecksumWrong,
    WalkStopped, // a structure that is not whole ended the walk
    TablePadding,
    TableLengthWrong,
    StructureCountWrong,
    NoTableGettersClosed, // why the getters fail (text query only)
    WalkStoppedBeforeBoard,
    NoBoardGettersClosed,
    NotNoltGettersClosed,
};

// One note: its text and what causes it. In the text each "{NAME}" is filled
// in turn with a value; --help and README.md show the note by its text as
// ShownForm makes it: each placeholder by its NAME (N, M, A, ...), and what
// follows a "|" as "...".
struct NoteRow {
    NoteId id;
    const char *text;
    const char *cause;
};

// Where the shown form of a text ends.
constexpr char kShownEnd = '|';

// What each source of this machine's window gave: on Linux the sysfs tables
// and /dev/mem, on Windows TolvHwIo.dll.
enum class SourceSaysId {
    NotPresent,
    NeedsRoot,
    NotReadable, // with the reason
    SysfsNoEntryPoint,
    SysfsNoTable,
    MemoryNoAnchor,
    MemoryEndsBeforeArea,
    TableNotReadable, // the table an entry point in /dev/mem names; with why
    TableHasNothingWhole,
    ToolFolderUnknown,
    HwIoNotLoaded, // with the path
    HwIoIncorrect, // with the path
    HwIoFoundNoWay,
};

// Which sources say it.
constexpr unsigned kSaidOfSysfs = 1;
constexpr unsigned kSaidOfMemory = 2;
constexpr unsigned kSaidOfHwIo = 4;

// The words, written as a note's text is.
struct SourceSaysRow {
    SourceSaysId id;
    const char *text;
    unsigned sources;
};

constexpr const char kSysfsSource[] = "/sys/firmware/dmi/tables";
constexpr const char kMemorySource[] = "/dev/mem";
constexpr const char kHwIoSource[] = "on Windows";

// The tables, in their enums' order.
const NoteRow *NoteRows(std::size_t &count);
const SourceSaysRow *SourceSaysRows(std::size_t &count);

// How --help and README.md show a note's or the words' text.
std::string ShownForm(const char *text);

// The note's or the words' text with `values` filled in.
std::string Note(NoteId id, std::initializer_list<std::string> values = {});
std::string SourceSays(SourceSaysId id, std::initializer_list<std::string> values = {});

// The list of notes for --help: each shown as the table has it, its cause
// below it, and under the no-window note what each source may say.
std::string NotesHelp();
