// MIMEField: one header field, a name, a value and its parameters. Parsed
// from header text piece by piece, or created by name and set by callers.
#pragma once

#include <cstdint>

#include "headers/header_tokens.h"
#include "base/heap_string.h"
#include "headers/mime_parameters.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMEField {
public:
    // Parser's field: name and value null, nothing read yet.
    MIMEField() = default;
    // A field made by name (null stays null): name and value complete, value
    // null, no parameters. Never reports IsComplete.
    explicit MIMEField(const char* name);
    virtual ~MIMEField() = default;
    MIMEField(const MIMEField&) = delete;
    MIMEField& operator=(const MIMEField&) = delete;

    virtual const char* GetName();
    // Stores a copy of text (null makes the value null); parameters stay.
    // Always true.
    virtual bool SetValue(const char* text);
    virtual const char* GetValue();
    virtual uint32_t GetParameterCount();
    // The first parameter of that name (case-insensitive): its value,
    // character set and language are assigned to the out strings (a missing
    // one as null) and the result is true. None: false, outs untouched.
    virtual bool GetParameterEx(const char* name, HeapString& value, HeapString& charset,
                                HeapString& language);
    virtual bool GetParameter(const char* name, HeapString& value);
    // The same for the parameter at a zero-based index, with its name.
    virtual bool GetParameterAtEx(uint32_t index, HeapString& name, HeapString& value,
                                  HeapString& charset, HeapString& language);
    virtual bool GetParameterAt(uint32_t index, HeapString& name, HeapString& value);
    // Finds the parameter or appends it, then sets its value (as
    // MIMEParameter::SetValue), and the character set and language where
    // they are not null. False for a null name (nothing is made) and for a
    // null value (a parameter made for it stays, without a value).
    virtual bool SetParameter(const char* name, const char* value, const char* charset,
                              const char* language);
    // Writes name, ": ", the value, the parameters and CR LF. Line breaks in
    // the value are written so that they cannot end the field
    // (WriteHeaderText). Returns the first non-zero result of the stream.
    [[nodiscard]] virtual uint32_t Write(MIMELibOutputStream* stream);
    // Consumes the text of one field, cut at any byte: the name up to ":"
    // (line breaks included), the value up to ";" (not for Received) or the
    // end of its unfolded line (a fold drops the line break and keeps the
    // SPACE or TAB after it), then the parameters. The field is complete
    // once the first byte after its last line has been seen; that byte is
    // not consumed. flag is ignored. Returns the bytes consumed.
    virtual uint32_t Parse(const uint8_t* data, uint32_t length, uint32_t flag);
    virtual bool IsComplete();

    MIMEParameters& parameters() { return parameters_; }
    // The name is not null and equals name without regard to case.
    bool HasName(const char* name) const { return !name_.IsNull() && name_.CompareNoCase(name) == 0; }

private:
    HeapString name_;
    HeapString value_;
    // The name and the value while they are read; moved into name_ and
    // value_ once complete.
    PendingText pendingName_;
    PendingText pendingValue_;
    bool nameComplete_ = false;
    bool valueComplete_ = false;
    // A line break inside the value has been read; the next byte decides
    // between a fold and the end of the field.
    bool lineEnded_ = false;
    bool isReceived_ = false;  // the value keeps its semicolons
    MIMEParameters parameters_;
};

}  // namespace qvmime
