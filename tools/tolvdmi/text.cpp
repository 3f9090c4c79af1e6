#include "text.h"

#include <cstdio>
#include <cstring>

std::string BytesAsUtf8(const char *text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Plain char may be signed; without the cast, bytes from 80h up would be negative and pass
        // as ASCII.
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            // The top two bits go into the lead byte and the low six into the next: E9h becomes
            // C3h A9h.
            out += static_cast<char>(0xC0 | byte >> 6);
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string BytesAsUtf8(const char *text) {
    // strlen needs a non-null text, so callers test for null first.
    return BytesAsUtf8(text, std::strlen(text));
}

std::string QuotedText(const char *text) {
    if (text == nullptr) {
        return "null";
    }
    std::string out = "\"";
    for (const char *p = text; *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string NumberText(uint64_t value, unsigned width) {
    char buffer[48];
    if (value <= 9) {
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
    } else {
        // The width is a minimum: 300 with width 1 still shows all its digits, as "300 (0x12C)".
        std::snprintf(buffer, sizeof buffer, "%llu (0x%0*llX)",
                      static_cast<unsigned long long>(value), static_cast<int>(width * 2),
                      static_cast<unsigned long long>(value));
    }
    return buffer;
}

std::string CountOf(uint64_t count, const char *thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string HexWord(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(value));
    return buffer;
}

std::string HexAddress(uint64_t value) {
    char text[24];
    // Eight digits at least; 4 GiB takes nine, 0x100000000.
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}
