// The two renderings of FieldSink: a JSON object, and "Name: value" items for
// a terminal.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "field_sink.h"

using Json = nlohmann::ordered_json;

// Texts become JSON strings in which each byte is the code point of the same
// value, null for no text; byte runs and word runs become arrays of numbers.
class JsonSink : public FieldSink {
  public:
    void Number(const char *name, uint64_t value, unsigned width) override;
    void Text(const char *name, const char *text) override;
    void Bytes(const char *name, const uint8_t *bytes, std::size_t count) override;
    void Words(const char *name, const uint16_t *words, std::size_t count) override;
    void Texts(const char *name, const char *const *texts, std::size_t count) override;

    Json object = Json::object();
};

// Numbers as decimal with their hexadecimal, texts quoted and escaped.
class TextSink : public FieldSink {
  public:
    void Number(const char *name, uint64_t value, unsigned width) override;
    void Text(const char *name, const char *text) override;
    void Bytes(const char *name, const uint8_t *bytes, std::size_t count) override;
    void Words(const char *name, const uint16_t *words, std::size_t count) override;
    void Texts(const char *name, const char *const *texts, std::size_t count) override;

    std::vector<std::string> items; // "Name: value", in field order
};

// A JSON text for a possibly null text.
Json JsonText(const char *text);
