// Structure tables written as bytes and texts, so a test case reads like the
// table it checks. Portable: shared by the native tests and the Windows tests.
#pragma once

#include <cstddef>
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

// A structure of type 1 whose one text makes it exactly `size` bytes long
// (at least 10).
Bytes SystemOfSize(uint16_t handle, std::size_t size);

// Structures of type 1, handles 0, 1, ..., that make a table of exactly
// `size` bytes (at least 10); the last one's handle goes to `lastHandle`.
Bytes TableOfSize(std::size_t size, uint16_t *lastHandle = nullptr);

// Little-endian pieces for formatted areas.
Bytes Word(uint16_t value);
Bytes Dword(uint32_t value);

// The bytes with the one at `checksumAt` set so that they add up to 0
// modulo 256, as an entry point's checksum makes them.
Bytes WithChecksum(Bytes bytes, std::size_t checksumAt);

// The 15-byte legacy entry point.
Bytes EntryPoint(uint32_t tablePhysical, uint16_t tableLength, uint8_t revision = 0x21,
                 uint16_t structureCount = 0);

// The SMBIOS entry points as firmware writes them: "_SM_" of 1Fh bytes (or
// 1Eh, which some firmware states) around a legacy "_DMI_" part, "_SM3_" of
// 18h with its 64-bit table address; each with its checksums right.
Bytes Sm2EntryPoint(uint16_t length, uint8_t major, uint8_t minor, std::size_t size = 0x1F,
                    uint32_t address = 0xBFF00000, uint16_t structureCount = 0);
Bytes Sm3EntryPoint(uint32_t maxSize, uint8_t major, uint8_t minor, uint64_t address = 0xBFF00000);

// dmidecode --dump-bin's layout: the entry point at 0, zeros up to 20h, then
// the table.
Bytes DumpBin(const Bytes &entryPoint, const Bytes &table);
