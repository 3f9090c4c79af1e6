// What tolvdmi says of this machine's sources on Linux when none gave a
// window, for outcomes no machine can be made to give on demand (a refusal
// by policy, a read error inside the device).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "linux_window_notes.h"
#include "notes.h"
#include "support/tool_runner.h"

namespace {

using Result = LinuxSourceResult;

TEST(ToolLinuxNotes, EachOutcomeInTheWordsOfTheHelp) {
    // What the two sources gave, as the note says it.
    auto says = [](const std::string &sysfs, const std::string &memory) {
        return std::string(kSysfsSource) + ": " + sysfs + "; " + kMemorySource + ": " + memory;
    };
    const std::string missing = SourceSays(SourceSaysId::NotPresent);
    const std::string needsRoot = SourceSays(SourceSaysId::NeedsRoot);
    auto notReadable = [](const char *why) { return SourceSays(SourceSaysId::NotReadable, {why}); };
    auto table = [](const std::string &which) {
        return SourceSays(SourceSaysId::TableNotReadable, {"_SM_", "0x00101000", which});
    };
    struct Case {
        const char *what;
        LinuxSourceReport sysfs;
        LinuxSourceReport memory;
        bool root;
        std::string says;
    } cases[] = {
        {"a path through a file",
         {Result::Missing, ENOTDIR},
         {Result::Missing, ENOTDIR},
         true,
         says(missing, missing)},
        {"refused by policy, not root",
         {Result::Missing, ENOENT},
         {Result::Denied, EPERM},
         false,
         says(missing, needsRoot)},
        {"refused by policy, root",
         {Result::Missing, ENOENT},
         {Result::Denied, EPERM},
         true,
         says(missing, notReadable("Operation not permitted"))},
        {"sysfs refused, not root",
         {Result::Denied, EACCES},
         {Result::Missing, ENOENT},
         false,
         says(needsRoot, missing)},
        {"sysfs empty",
         {Result::NoTable, 0},
         {Result::NoEntryPoint, 0},
         true,
         says(SourceSays(SourceSaysId::SysfsNoTable), SourceSays(SourceSaysId::MemoryNoAnchor))},
        {"the table's read fails",
         {Result::Missing, ENOENT},
         {Result::NoTable, EIO},
         true,
         says(missing, table(notReadable("Input/output error")))},
        {"the table's read is refused",
         {Result::Missing, ENOENT},
         {Result::NoTable, EPERM},
         false,
         says(missing, table(needsRoot))},
        {"the table is read but holds nothing whole",
         {Result::Missing, ENOENT},
         {Result::NoTable, 0},
         true,
         says(missing, SourceSays(SourceSaysId::TableHasNothingWhole, {"_SM_", "0x00101000"}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LinuxWindowReport report = {};
        report.sysfs = c.sysfs;
        report.memory = c.memory;
        std::strcpy(report.anchor, "_SM_");
        report.tableAddress = 0x101000;
        EXPECT_EQ(NoLinuxWindowProblem(report, c.root), c.says);
    }
}

using Shown = std::pair<std::string, std::string>; // a note as shown, and its cause

std::string WithoutCodeSpans(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    return text;
}

// The rows of README.md's table of notes, code spans taken as plain text.
std::vector<Shown> ReadmeNotes() {
    // If the heading is not found, both loops run to the end of the file and the result is empty,
    // which the comparison with the tool's own rows then reports.
    std::ifstream in(TOLVDMI_README);
    std::string line;
    while (std::getline(in, line) && line != "| note | cause |") {
    }
    std::getline(in, line); // |---|---|
    std::vector<Shown> rows;
    while (std::getline(in, line) && line.rfind("| ", 0) == 0) {
        // Drops the "| " in front and the " |" behind, then splits at the bar between: "| a | b |"
        // becomes "a | b" and gives the pair a, b. A row without a second cell gets an empty
        // cause.
        std::string cells = WithoutCodeSpans(line.substr(2, line.size() - 4));
        std::size_t bar = cells.find(" | ");
        rows.push_back(
            {cells.substr(0, bar), bar == std::string::npos ? "" : cells.substr(bar + 3)});
    }
    return rows;
}

TEST(ToolNotesTable, ReadmeAndHelpShowEveryNoteWithItsCause) {
    std::size_t count = 0;
    const NoteRow *notes = NoteRows(count);
    std::vector<Shown> table;
    for (std::size_t i = 0; i < count; ++i) {
        table.push_back({ShownForm(notes[i].text), notes[i].cause});
    }
    EXPECT_EQ(ReadmeNotes(), table);

    ToolRun help = RunTool({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    std::string shown = OneLine(help.out);
    for (const Shown &note : table) {
        EXPECT_NE(shown.find(note.first + " " + note.second), std::string::npos) << note.first;
    }
    const SourceSaysRow *says = SourceSaysRows(count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_NE(shown.find(ShownForm(says[i].text)), std::string::npos) << says[i].text;
    }
}

// The lines of `text` that begin with `prefix` + "tolvdmi", without `prefix`
// and with code spans as plain text.
std::vector<std::string> UsageLines(const std::string &text, const std::string &prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix + "tolvdmi", 0) == 0) {
            lines.push_back(WithoutCodeSpans(line.substr(prefix.size())));
        }
    }
    return lines;
}

// The section of README.md that a "## " heading `title` opens.
std::string ReadmeSection(const std::string &title) {
    std::ifstream in(TOLVDMI_README);
    std::string line, section;
    while (std::getline(in, line) && line != "## " + title) {
    }
    while (std::getline(in, line) && line.rfind("## ", 0) != 0) {
        section += line + '\n';
    }
    return section;
}

// The usage lines of README.md's "The tool" are those of --help, word for
// word: the types of record among them, which the reader's list gives the
// help.
TEST(ToolNotesTable, ReadmeShowsTheUsageLinesOfTheHelp) {
    ToolRun help = RunTool({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    std::vector<std::string> shown = UsageLines(help.out, "  ");
    ASSERT_FALSE(shown.empty()) << help.out;
    EXPECT_EQ(UsageLines(ReadmeSection("The tool"), "    "), shown);
}

} // namespace
