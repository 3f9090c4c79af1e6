// Test fixtures: structures written as bytes and texts, assembled into a
// 64 KiB BIOS window that lies between two unreadable pages, and attached to
// the module through the test platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "table_bytes.h"

// A 64 KiB window in its own mapping, with an unreadable page directly
// before and directly after it.
class GuardedWindow {
  public:
    GuardedWindow();
    ~GuardedWindow();
    GuardedWindow(const GuardedWindow &) = delete;
    GuardedWindow &operator=(const GuardedWindow &) = delete;

    uint8_t *data() { return window_; }
    // Writes bytes at window offset `offset` (physical F0000h + offset).
    void Put(uint32_t offset, const Bytes &bytes);
    // Places an entry point at `epOffset` and the table at `tableOffset`.
    void PutTable(const Bytes &table, uint32_t tableOffset = 0x1000, uint32_t epOffset = 0x100,
                  uint8_t revision = 0x21);

  private:
    uint8_t *mapping_;
    uint8_t *window_;
};

// Attaches the module to `window` (null: no window) after resetting every
// piece of module state, as a fresh load would; the reader's result.
ReaderResult AttachWindow(const uint8_t *window);

// Resets the module and leaves it without a window.
void ResetModule();

// Messages the module showed since the last attach.
const std::vector<std::string> &ShownMessages();

// Convenience: a window with `table` placed by PutTable, attached.
struct AttachedTable {
    GuardedWindow window;
    explicit AttachedTable(const Bytes &table, uint8_t revision = 0x21) {
        window.PutTable(table, 0x1000, 0x100, revision);
        AttachWindow(window.data());
    }
};
