/*
 * Builds JSON text in one string, placing commas by itself. Each open object or array has an entry
 * in hasMember_ that tells whether a comma is due, and afterKey_ joins a value to the key before
 * it. Nothing checks the order of calls: the caller must pair each Begin with its End and follow
 * each Key with one value.
 */
#include "json_writer.h"

#include <cstdio>

#include "text_encoding.h"
#include "utf8_text.h"

namespace qvmime::tool {

void JsonWriter::BeforeValue() {
    // The key has already written the comma for this member, so its value must not add another.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // The stack is empty at the top level, where no comma is written.
    if (!hasMember_.empty()) {
        if (hasMember_.back()) out_ += ",";
        hasMember_.back() = true;
    }
}

void JsonWriter::BeginObject() {
    BeforeValue();
    out_ += "{";
    hasMember_.push_back(false);
}

void JsonWriter::EndObject() {
    // The enclosing level was marked as having a member when this object began, so dropping the
    // entry is enough.
    hasMember_.pop_back();
    out_ += "}";
}

void JsonWriter::BeginArray() {
    BeforeValue();
    out_ += "[";
    hasMember_.push_back(false);
}

void JsonWriter::EndArray() {
    hasMember_.pop_back();
    out_ += "]";
}

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    out_ += Quote(name);
    out_ += ":";
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    out_ += Quote(text);
}

void JsonWriter::OptionalString(const std::optional<std::string>& text) {
    if (text) {
        String(*text);
    } else {
        Null();
    }
}

void JsonWriter::Number(uint64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
}

std::string JsonWriter::Take() {
    // The swap leaves the writer's text empty for the next document; the nesting state is not
    // reset, so take the text only after the last End.
    std::string taken;
    taken.swap(out_);
    return taken;
}

std::string JsonWriter::Quote(std::string_view text) {
    std::string quoted = "\"";
    size_t position = 0;
    while (position < text.size()) {
        size_t start = position;
        int32_t codePoint = util::NextCodePoint(text, &position);
        if (codePoint < 0) {
            // Bytes that do not decode become the replacement character, which keeps the output
            // valid.
            quoted += "\\ufffd";
        } else if (codePoint == '"') {
            quoted += "\\\"";
        } else if (codePoint == '\\') {
            quoted += "\\\\";
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
            quoted += escape;
        } else {
            // Everything else, non-ASCII included, is copied as its original bytes.
            quoted.append(text.substr(start, position - start));
        }
    }
    return quoted + "\"";
}

}  // namespace qvmime::tool
