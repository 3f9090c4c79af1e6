// The Linux BIOS window: built from the table the kernel publishes in sysfs,
// or read from physical memory on kernels without it.
#include "linux_window.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader/window_builder.h"

namespace {

constexpr char kEntryPointFile[] = "/sys/firmware/dmi/tables/smbios_entry_point";
constexpr char kTableFile[] = "/sys/firmware/dmi/tables/DMI";
constexpr char kMemoryDevice[] = "/dev/mem";
constexpr std::size_t kEntryPointFileMax = 64; // more than any entry point holds

uint8_t *openWindow = nullptr;

int OpenForReading(const char *path) {
    return open(path, O_RDONLY | O_CLOEXEC);
}

LinuxSourceReport Failed(int error) {
    return {LinuxResultOfError(error), error};
}

// Reads up to `capacity` bytes of root + path from `offset`. Returns the
// count read, short at the end of the file or where a read fails after some
// bytes came (a device that ends there), or -1 with errno in `error` when
// the file cannot be opened or its first read fails.
ssize_t ReadFileBytes(const char *root, const char *path, off_t offset, uint8_t *buffer,
                      std::size_t capacity, int *error) {
    *error = 0;
    char full[PATH_MAX];
    int n = std::snprintf(full, sizeof full, "%s%s", root, path);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof full) {
        *error = ENAMETOOLONG;
        return -1;
    }
    int fd = linuxWindowCalls.openForReading(full);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    std::size_t got = 0;
    while (got < capacity) {
        ssize_t r = linuxWindowCalls.pread(fd, buffer + got, capacity - got,
                                           offset + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0 && got == 0) {
            *error = errno;
        }
        if (r <= 0) {
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    linuxWindowCalls.close(fd);
    return *error != 0 ? -1 : static_cast<ssize_t>(got);
}

// The window from sysfs: the entry point gives the version and the table's
// length (2.x) or maximum size (3.x), the DMI file the table itself. Only the
// first 64 KiB of the table are read: no more can be placed in the window.
LinuxSourceReport FillFromSysfs(const char *root, uint8_t *window) {
    uint8_t entry[kEntryPointFileMax];
    int error = 0;
    ssize_t entrySize = ReadFileBytes(root, kEntryPointFile, 0, entry, sizeof entry, &error);
    if (entrySize < 0) {
        return Failed(error);
    }
    SmbiosEntryPointInfo ep;
    if (!ParseSmbiosEntryPoint(entry, static_cast<std::size_t>(entrySize), &ep)) {
        return {LinuxSourceResult::NoEntryPoint, 0};
    }
    auto *table = static_cast<uint8_t *>(std::malloc(kBiosWindowSize));
    if (table == nullptr) {
        return {LinuxSourceResult::Unreadable, ENOMEM};
    }
    ssize_t got = ReadFileBytes(root, kTableFile, 0, table, kBiosWindowSize, &error);
    LinuxSourceReport report = {LinuxSourceResult::Used, 0};
    if (got < 0) {
        report = Failed(error);
    } else if (got == 0 && ep.tableMaxLength != 0) {
        // An empty file where the entry point names a table is a table lost,
        // not an empty one.
        report = {LinuxSourceResult::NoTable, 0};
    } else {
        auto held = static_cast<std::size_t>(got);
        std::size_t length = ep.tableMaxLength < held ? ep.tableMaxLength : held;
        if (!BuildBiosWindow(table, length, ep.major, ep.minor, window, nullptr)) {
            report = {LinuxSourceResult::NoTable, 0};
        }
    }
    std::free(table);
    return report;
}

// Reads the table that `ep` names from physical memory and builds the window
// from it.
LinuxSourceReport FillFromTableAt(const char *root, const SmbiosEntryPointInfo &ep, uint8_t *window,
                                  LinuxWindowReport *report) {
    std::size_t wanted = TableBytesToRead(ep);
    if (ep.tableAddress > static_cast<uint64_t>(LLONG_MAX) - wanted) {
        return {LinuxSourceResult::NoTable, EINVAL};
    }
    auto *table = static_cast<uint8_t *>(std::malloc(wanted == 0 ? 1 : wanted));
    if (table == nullptr) {
        return {LinuxSourceResult::NoTable, ENOMEM};
    }
    int error = 0;
    ssize_t got = ReadFileBytes(root, kMemoryDevice, static_cast<off_t>(ep.tableAddress), table,
                                wanted, &error);
    LinuxSourceReport result = {LinuxSourceResult::Used, 0};
    BuiltWindowInfo info = {};
    if (got < 0 || (got == 0 && wanted != 0)) {
        result = {LinuxSourceResult::NoTable, error};
    } else if (!BuildBiosWindow(table, static_cast<std::size_t>(got), ep.major, ep.minor, window,
                                &info) ||
               (info.structuresPlaced == 0 && wanted != 0)) {
        // Bytes where the entry point names a table, but not one whole
        // structure among them: no table there.
        result = {LinuxSourceResult::NoTable, 0};
    }
    std::free(table);
    report->tableRead = true;
    report->tableHeld = got < 0 ? 0 : static_cast<std::size_t>(got);
    report->tableCut = result.result == LinuxSourceResult::Used && report->tableHeld < wanted &&
                       !ShortTableMayBeWhole(ep.major, info);
    return result;
}

// The window from physical memory: F0000h-FFFFFh as it stands when its first
// legacy anchor names a table inside it, else a window built from the table
// read at the address an entry point names.
LinuxSourceReport FillFromMemoryDevice(const char *root, uint8_t *window,
                                       LinuxWindowReport *report) {
    int error = 0;
    ssize_t got =
        ReadFileBytes(root, kMemoryDevice, kBiosWindowPhysical, window, kBiosWindowSize, &error);
    if (got < 0) {
        return Failed(error);
    }
    if (got != static_cast<ssize_t>(kBiosWindowSize)) {
        return {LinuxSourceResult::EndsBeforeArea, 0};
    }
    AreaDecision area = DecideBiosArea(window);
    if (area.use == AreaUse::NoEntryPoint) {
        return {LinuxSourceResult::NoEntryPoint, 0};
    }
    std::memcpy(report->anchor, area.anchor, sizeof report->anchor);
    report->sums = DecidedEntryPointSums(window, area);
    report->tableAddress = area.entry.tableAddress;
    report->tableAnnounced = area.entry.tableMaxLength;
    if (area.use == AreaUse::AsItIs) {
        return {LinuxSourceResult::Used, 0};
    }
    return FillFromTableAt(root, area.entry, window, report);
}

} // namespace

LinuxWindowCalls linuxWindowCalls = {OpenForReading, pread, close};

LinuxSourceResult LinuxResultOfError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return LinuxSourceResult::Missing;
    case EACCES:
    case EPERM:
        return LinuxSourceResult::Denied;
    default:
        return LinuxSourceResult::Unreadable;
    }
}

const uint8_t *OpenLinuxBiosWindow(const char *root, LinuxWindowReport *report) {
    CloseLinuxBiosWindow();
    LinuxWindowReport ignored;
    if (report == nullptr) {
        report = &ignored;
    }
    std::memset(report, 0, sizeof *report);
    report->sysfs = {LinuxSourceResult::NotTried, 0};
    report->memory = {LinuxSourceResult::NotTried, 0};
    if (root == nullptr) {
        root = "";
    }
    // A mapping of its own, so that the window can be made read-only once
    // filled: the texts handed to callers point into it.
    void *m =
        mmap(nullptr, kBiosWindowSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        return nullptr;
    }
    auto *window = static_cast<uint8_t *>(m);
    report->sysfs = FillFromSysfs(root, window);
    if (report->sysfs.result != LinuxSourceResult::Used) {
        report->memory = FillFromMemoryDevice(root, window, report);
    }
    if (report->memory.result != LinuxSourceResult::Used &&
        report->sysfs.result != LinuxSourceResult::Used) {
        munmap(m, kBiosWindowSize);
        return nullptr;
    }
    mprotect(m, kBiosWindowSize, PROT_READ);
    openWindow = window;
    return window;
}

void CloseLinuxBiosWindow() {
    if (openWindow != nullptr) {
        munmap(openWindow, kBiosWindowSize);
        openWindow = nullptr;
    }
}
