// What tolvdmi says of this machine's sources on Linux when none gave a
// window, for outcomes no machine can be made to give on demand (a refusal
// by policy, a read error inside the device).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "linux_window_notes.h"

namespace {

using Result = LinuxSourceResult;

TEST(ToolLinuxNotes, EachOutcomeInTheWordsOfTheHelp) {
    const char *sysfsMissing = "/sys/firmware/dmi/tables: not present; /dev/mem: ";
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
         "/sys/firmware/dmi/tables: not present; /dev/mem: not present"},
        {"refused by policy, not root",
         {Result::Missing, ENOENT},
         {Result::Denied, EPERM},
         false,
         std::string(sysfsMissing) + "not readable (needs root)"},
        {"refused by policy, root",
         {Result::Missing, ENOENT},
         {Result::Denied, EPERM},
         true,
         std::string(sysfsMissing) + "not readable (Operation not permitted)"},
        {"sysfs refused, not root",
         {Result::Denied, EACCES},
         {Result::Missing, ENOENT},
         false,
         "/sys/firmware/dmi/tables: not readable (needs root); /dev/mem: not present"},
        {"sysfs empty",
         {Result::NoTable, 0},
         {Result::NoEntryPoint, 0},
         true,
         "/sys/firmware/dmi/tables: the DMI file holds no table; /dev/mem: no _DMI_, _SM_ or "
         "_SM3_ anchor in F0000h-FFFFFh"},
        {"the table's read fails",
         {Result::Missing, ENOENT},
         {Result::NoTable, EIO},
         true,
         std::string(sysfsMissing) +
             "the _SM_ entry point names a table at 0x00101000, which is not readable "
             "(Input/output error)"},
        {"the table's read is refused",
         {Result::Missing, ENOENT},
         {Result::NoTable, EPERM},
         false,
         std::string(sysfsMissing) +
             "the _SM_ entry point names a table at 0x00101000, which is not readable (needs "
             "root)"},
        {"the table is read but holds nothing whole",
         {Result::Missing, ENOENT},
         {Result::NoTable, 0},
         true,
         std::string(sysfsMissing) +
             "the _SM_ entry point names a table at 0x00101000, where there is no whole "
             "structure"},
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

} // namespace
