// MIMEParameters: the ordered parameters of one header field; owns them.
#pragma once

#include <cstdint>
#include <vector>

#include "headers/mime_parameter.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMEParameters {
public:
    MIMEParameters() = default;
    ~MIMEParameters();
    MIMEParameters(const MIMEParameters&) = delete;
    MIMEParameters& operator=(const MIMEParameters&) = delete;

    uint32_t count() const { return static_cast<uint32_t>(parameters_.size()); }

    // Reads parameters from the text after a field value's first semicolon
    // up to the end of the field, cut at any byte. Returns the bytes
    // consumed; 0 once the list is complete. The byte after the field is not
    // consumed.
    uint32_t Parse(const uint8_t* data, uint32_t length);
    // The field that holds the list has ended; Parse consumes nothing more.
    bool complete() const { return complete_; }
    void MarkComplete() { complete_ = true; }

    // Every parameter writes itself in order; nothing for an empty list.
    // Returns the first non-zero result of the stream, or 0.
    [[nodiscard]] uint32_t Write(MIMELibOutputStream* stream);
    // The first parameter whose name equals name without regard to case, or
    // null (also for a null name).
    MIMEParameter* FindParameter(const char* name) const;
    // Appends a new parameter with that name (no check for an existing one);
    // null for a null name.
    MIMEParameter* CreateParameter(const char* name);
    // The parameter at a zero-based index, or null.
    MIMEParameter* GetAt(uint32_t index) const { return index < parameters_.size() ? parameters_[index] : nullptr; }

private:
    // Owned; a plain array, which costs eight bytes a parameter.
    std::vector<MIMEParameter*> parameters_;
    bool complete_ = false;
    MIMEParameter* current_ = nullptr;  // being parsed, not on the list
};

}  // namespace qvmime
