/*
 * Builds a BIOS window whose neighbouring pages cannot be touched, so an access that strays just
 * past either edge faults at once instead of passing unnoticed. Tests fill it through Put or
 * PutTable, then hand it to AttachWindow, which clears the earlier module state and the shared
 * message list before the reader runs.
 */
#include "fixture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "module/module.h"

namespace {
std::vector<std::string> messages;
constexpr std::size_t kWindow = 0x10000;

// The test platform's messages: kept for the test to read.
void RecordMessage(const char *text) {
    messages.emplace_back(text);
}
} // namespace

GuardedWindow::GuardedWindow() {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // The whole range is reserved without access and only the middle is opened, which guarantees
    // that both guard pages adjoin the window.
    void *m = mmap(nullptr, kWindow + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
        std::abort();
    }
    mapping_ = static_cast<uint8_t *>(m);
    window_ = mapping_ + page;
    if (mprotect(window_, kWindow, PROT_READ | PROT_WRITE) != 0) {
        std::abort();
    }
}

GuardedWindow::~GuardedWindow() {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    munmap(mapping_, kWindow + 2 * page);
}

void GuardedWindow::Put(uint32_t offset, const Bytes &bytes) {
    // Subtracting after the first test cannot wrap: at offset 0xFFFF one byte is left, so two
    // bytes throw.
    if (offset > kWindow || bytes.size() > kWindow - offset) {
        throw std::out_of_range("fixture does not fit in the window");
    }
    if (!bytes.empty()) {
        std::memcpy(window_ + offset, bytes.data(), bytes.size());
    }
}

void GuardedWindow::PutTable(const Bytes &table, uint32_t tableOffset, uint32_t epOffset,
                             uint8_t revision) {
    // The entry point holds a physical address: table offset 0x1000 becomes 0xF1000.
    Put(epOffset, EntryPoint(0xF0000 + tableOffset, static_cast<uint16_t>(table.size()), revision));
    Put(tableOffset, table);
}

void ResetModule() {
    ReleaseModuleState();
    messages.clear();
}

ReaderResult AttachWindow(const uint8_t *window) {
    ResetModule();
    return AttachReader(window, RecordMessage);
}

const std::vector<std::string> &ShownMessages() {
    return messages;
}
