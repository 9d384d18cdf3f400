// MIMEParameters: the ordered parameters of one header field; owns them.
// The state of reading them is kept apart (Reading), by the field while it
// is read, so that a list holds nothing but its parameters.
#pragma once

#include <cstdint>
#include <memory>

#include "base/owned_list.h"
#include "headers/mime_parameter.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMEParameters {
public:
    // Where the reading of a field's parameters stands between pieces.
    class Reading {
    public:
        // The field that holds the list has ended; Parse consumes nothing
        // more.
        bool complete() const { return complete_; }

    private:
        friend class MIMEParameters;
        std::unique_ptr<MIMEParameter> current_;  // being parsed, not on the list
        bool complete_ = false;
    };

    MIMEParameters() = default;
    ~MIMEParameters();
    MIMEParameters(const MIMEParameters&) = delete;
    MIMEParameters& operator=(const MIMEParameters&) = delete;

    uint32_t count() const { return parameters_.count(); }

    // Reads parameters from the text after a field value's first semicolon
    // up to the end of the field, cut at any byte, reading on where reading
    // stands and appending each complete parameter. Returns the bytes
    // consumed; 0 once reading is complete. The byte after the field is not
    // consumed.
    uint32_t Parse(Reading& reading, const uint8_t* data, uint32_t length);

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
    MIMEParameter* GetAt(uint32_t index) const { return parameters_.GetAt(index); }

private:
    OwnedList<MIMEParameter> parameters_;
};

}  // namespace qvmime
