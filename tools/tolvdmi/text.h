// How the tool shows the single-byte texts of the DMI table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text with each byte taken as the code point of the same value
// (ISO 8859-1), encoded as UTF-8: what a JSON string needs.
std::string BytesAsUtf8(const char *text);
std::string BytesAsUtf8(const char *text, std::size_t length);

// The text in double quotes for a terminal: printable ASCII as it is, `"` and
// `\` escaped, every other byte as \xNN. A null text shows as null.
std::string QuotedText(const char *text);

// A number as decimal and, when it is above 9, its hexadecimal in `width`
// bytes' worth of digits: "2000 (0x07D0)".
std::string NumberText(uint64_t value, unsigned width);

// "1 byte", "2 bytes": a count of things, in decimal.
std::string CountOf(uint64_t count, const char *thing);

// A 32-bit word as 0xNNNNNNNN.
std::string HexWord(uint32_t value);

// A physical address as 0xNNNNNNNN, with more digits when it needs them.
std::string HexAddress(uint64_t value);
