// What the tool does with each field it shows, rendered twice: as JSON and as
// text for a terminal. It is a visitor of the reader's record fields and of
// DMI_CPUInfo's (reader/record_fields.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FieldSink {
  public:
    virtual ~FieldSink() = default;
    // An unsigned number of `width` bytes.
    virtual void Number(const char *name, uint64_t value, unsigned width) = 0;
    // A NUL-terminated text, or null for no text.
    virtual void Text(const char *name, const char *text) = 0;
    // `count` bytes, or null.
    virtual void Bytes(const char *name, const uint8_t *bytes, std::size_t count) = 0;
    // `count` 16-bit words, or null.
    virtual void Words(const char *name, const uint16_t *words, std::size_t count) = 0;
    // `count` texts (each may be null), or a null array.
    virtual void Texts(const char *name, const char *const *texts, std::size_t count) = 0;

    template <typename T> void Field(const char *name, T value) { Number(name, value, sizeof(T)); }
    // A text in a fixed field of `size` bytes, read no further than them.
    void Chars(const char *name, const char *chars, std::size_t size) {
        Text(name, std::string(chars, strnlen(chars, size)).c_str());
    }
};
