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

#include "reader/window_builder.h"

namespace {

constexpr char kEntryPointFile[] = "/sys/firmware/dmi/tables/smbios_entry_point";
constexpr char kTableFile[] = "/sys/firmware/dmi/tables/DMI";
constexpr char kMemoryDevice[] = "/dev/mem";
constexpr std::size_t kEntryPointFileMax = 64; // more than any entry point holds

uint8_t *openWindow = nullptr;

// Reads up to `capacity` bytes of root + path from `offset`. Returns the
// count read (short at the end of the file), or -1 when the file cannot be
// opened or read (missing, a directory, no permission).
ssize_t ReadFileBytes(const char *root, const char *path, off_t offset, uint8_t *buffer,
                      std::size_t capacity) {
    char full[PATH_MAX];
    int n = std::snprintf(full, sizeof full, "%s%s", root, path);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof full) {
        return -1;
    }
    int fd = open(full, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    std::size_t got = 0;
    bool failed = false;
    while (got < capacity) {
        ssize_t r = pread(fd, buffer + got, capacity - got, offset + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            failed = r < 0;
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    close(fd);
    return failed ? -1 : static_cast<ssize_t>(got);
}

// The window from sysfs: the entry point gives the version and the table's
// length (2.x) or maximum size (3.x), the DMI file the table itself. Only the
// first 64 KiB of the table are read: no more can be placed in the window.
bool FillFromSysfs(const char *root, uint8_t *window) {
    uint8_t entry[kEntryPointFileMax];
    ssize_t entrySize = ReadFileBytes(root, kEntryPointFile, 0, entry, sizeof entry);
    SmbiosEntryPointInfo ep;
    if (entrySize <= 0 || !ParseSmbiosEntryPoint(entry, static_cast<std::size_t>(entrySize), &ep)) {
        return false;
    }
    auto *table = static_cast<uint8_t *>(std::malloc(kBiosWindowSize));
    if (table == nullptr) {
        return false;
    }
    ssize_t got = ReadFileBytes(root, kTableFile, 0, table, kBiosWindowSize);
    // An empty file where the entry point names a table is a table lost, not
    // an empty one.
    bool ok = got > 0 || (got == 0 && ep.tableMaxLength == 0);
    if (ok) {
        auto held = static_cast<std::size_t>(got);
        std::size_t length = ep.tableMaxLength < held ? ep.tableMaxLength : held;
        ok = BuildBiosWindow(table, length, ep.major, ep.minor, window, nullptr);
    }
    std::free(table);
    return ok;
}

// The window from physical memory, used as it stands when the first anchor
// in it names a table that lies inside it.
bool FillFromMemoryDevice(const char *root, uint8_t *window) {
    ssize_t got = ReadFileBytes(root, kMemoryDevice, kBiosWindowPhysical, window, kBiosWindowSize);
    SmbiosEntryPointInfo ep;
    return got == static_cast<ssize_t>(kBiosWindowSize) && FindWindowEntryPoint(window, &ep) &&
           TableLiesInWindow(ep);
}

} // namespace

const uint8_t *OpenLinuxBiosWindow(const char *root) {
    CloseLinuxBiosWindow();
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
    if (!FillFromSysfs(root, window) && !FillFromMemoryDevice(root, window)) {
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
