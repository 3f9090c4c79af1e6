/*
 * Turns the fields a visitor hands over into either members of a JSON object or "Name: value"
 * strings. Each call adds one field under its name, in visiting order, and copies what it is
 * given, so the caller's pointers need not outlive the call. In both forms a null pointer shows as
 * null, distinct from an empty text or run.
 */
#include "sinks.h"

#include <cstdio>

#include "text.h"

Json JsonText(const char *text) {
    // The library's dump throws on invalid UTF-8 by default, and table texts may hold any byte, so
    // they are converted first.
    return text != nullptr ? Json(BytesAsUtf8(text)) : Json();
}

// The width only sets hexadecimal digits, which a JSON number does not have.
void JsonSink::Number(const char *name, uint64_t value, unsigned) {
    object[name] = value;
}

void JsonSink::Text(const char *name, const char *text) {
    object[name] = JsonText(text);
}

void JsonSink::Bytes(const char *name, const uint8_t *bytes, std::size_t count) {
    // A run of count 0 with a valid pointer gives [], not null.
    object[name] = bytes != nullptr ? Json(std::vector<uint8_t>(bytes, bytes + count)) : Json();
}

void JsonSink::Words(const char *name, const uint16_t *words, std::size_t count) {
    object[name] = words != nullptr ? Json(std::vector<uint16_t>(words, words + count)) : Json();
}

void JsonSink::Texts(const char *name, const char *const *texts, std::size_t count) {
    if (texts == nullptr) {
        object[name] = nullptr;
        return;
    }
    Json array = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        array.push_back(JsonText(texts[i]));
    }
    object[name] = array;
}

namespace {

// "[a, b, c]" from the items' texts, "null" for a null run.
template <typename T, typename Show>
std::string List(const T *items, std::size_t count, Show show) {
    if (items == nullptr) {
        return "null";
    }
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        // The separator goes before each item but the first: bytes 1 and 2 shown by HexByte give
        // "[0x01, 0x02]".
        out += (i == 0 ? "" : ", ") + show(items[i]);
    }
    return out + "]";
}

std::string HexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string HexShort(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

} // namespace

void TextSink::Number(const char *name, uint64_t value, unsigned width) {
    // The field's width in bytes fixes the number of hexadecimal digits.
    items.push_back(std::string(name) + ": " + NumberText(value, width));
}

void TextSink::Text(const char *name, const char *text) {
    items.push_back(std::string(name) + ": " + QuotedText(text));
}

void TextSink::Bytes(const char *name, const uint8_t *bytes, std::size_t count) {
    items.push_back(std::string(name) + ": " + List(bytes, count, HexByte));
}

void TextSink::Words(const char *name, const uint16_t *words, std::size_t count) {
    items.push_back(std::string(name) + ": " + List(words, count, HexShort));
}

void TextSink::Texts(const char *name, const char *const *texts, std::size_t count) {
    items.push_back(std::string(name) + ": " + List(texts, count, QuotedText));
}
