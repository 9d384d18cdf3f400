// MIMEField: one header field, a name, a value and its parameters. Parsed
// from header text piece by piece, or created by name and set by callers.
#pragma once

#include <cstdint>
#include <memory>

#include "headers/header_tokens.h"
#include "base/heap_string.h"
#include "base/text_pair.h"
#include "headers/mime_parameters.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMEField {
public:
    // Parser's field: name and value null, nothing read yet.
    MIMEField();
    // A field made by name (null stays null): name and value complete, value
    // null, no parameters. Never reports IsComplete.
    explicit MIMEField(const char* name);
    ~MIMEField();
    MIMEField(const MIMEField&) = delete;
    MIMEField& operator=(const MIMEField&) = delete;

    const char* GetName() const;
    // Stores a copy of text (null makes the value null); parameters stay.
    // Always true (memory short: the value stays as it was).
    bool SetValue(const char* text);
    const char* GetValue() const;
    uint32_t GetParameterCount() const { return parameters_.count(); }
    // The first parameter of that name (case-insensitive): its value,
    // character set and language are assigned to the out strings (a missing
    // one as null) and the result is true. None: false, outs untouched.
    bool GetParameterEx(const char* name, HeapString& value, HeapString& charset, HeapString& language);
    bool GetParameter(const char* name, HeapString& value);
    // The same for the parameter at a zero-based index, with its name.
    bool GetParameterAtEx(uint32_t index, HeapString& name, HeapString& value, HeapString& charset,
                          HeapString& language);
    bool GetParameterAt(uint32_t index, HeapString& name, HeapString& value);
    // Finds the parameter or appends it, then sets its value (as
    // MIMEParameter::SetValue), and the character set and language where
    // they are not null. False for a null name (nothing is made) and for a
    // null value (a parameter made for it stays, without a value).
    bool SetParameter(const char* name, const char* value, const char* charset, const char* language);
    // Writes name, ": ", the value, the parameters and CR LF. Line breaks in
    // the value are written so that they cannot end the field
    // (WriteHeaderText). Returns the first non-zero result of the stream.
    [[nodiscard]] uint32_t Write(MIMELibOutputStream* stream);
    // Consumes the text of one field, cut at any byte: the name up to ":"
    // (line breaks included), the value up to ";" (not for Received) or the
    // end of its unfolded line (a fold drops the line break and keeps the
    // SPACE or TAB after it), then the parameters. The field is complete
    // once the first byte after its last line has been seen; that byte is
    // not consumed. An LF in the name (text without a colon) ends the call
    // after it, with NameLineEnded set until the next call. flag is
    // ignored. Returns the bytes consumed.
    uint32_t Parse(const uint8_t* data, uint32_t length, uint32_t flag);
    bool IsComplete() const;
    // The name is still being read and the last byte read was an LF: the
    // next byte starts a line, which may be the empty line that ends the
    // header block (the header list decides).
    bool NameLineEnded() const;

    // The parameters (a list without any holds nothing).
    MIMEParameters& parameters() { return parameters_; }
    // The first parameter of that name, or null.
    MIMEParameter* FindParameter(const char* name) const {
        return parameters_.FindParameter(name);
    }
    // The name is not null and equals name without regard to case.
    bool HasName(const char* name) const;

private:
    // The state of a field while it is read; it goes once the field is
    // complete, leaving the name and value in one block.
    struct Reader;
    // Reading has ended: the name and value move into text_.
    void Finish();
    bool ParametersComplete() const;

    // The name (first) and the value (second); the owner's bit kParsed
    // marks a field read to its end.
    static constexpr uint8_t kParsed = 0x02;
    TextPair text_;
    MIMEParameters parameters_;
    std::unique_ptr<Reader> reader_;
};

}  // namespace qvmime
