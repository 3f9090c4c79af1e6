// Test fixtures: structures written as bytes and texts, assembled into a
// 64 KiB BIOS window that lies between two unreadable pages, and attached to
// the module through the test platform.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One structure: header (type, Length = 4 + formatted.size(), handle), the
// rest of its formatted area, then its string set (two NULs when empty).
Bytes Structure(uint8_t type, uint16_t handle, const Bytes &formatted,
                const std::vector<std::string> &texts = {});

// A structure whose Length byte says `length`, whatever the bytes given.
Bytes StructureWithLength(uint8_t type, uint8_t length, uint16_t handle, const Bytes &formatted,
                          const std::vector<std::string> &texts = {});

Bytes Concat(std::initializer_list<Bytes> parts);

// Little-endian pieces for formatted areas.
Bytes Word(uint16_t value);
Bytes Dword(uint32_t value);

// The 15-byte legacy entry point.
Bytes EntryPoint(uint32_t tablePhysical, uint16_t tableLength, uint8_t revision = 0x21,
                 uint16_t structureCount = 0);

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
// piece of module state, as a fresh load would.
void AttachWindow(const uint8_t *window);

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
