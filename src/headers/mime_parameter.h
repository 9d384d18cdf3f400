// MIMEParameter: one name=value item after a header field's value, with the
// character set and language of the extended "name*=charset'language'value"
// form. Parsed from header text piece by piece, or created by name.
#pragma once

#include <cstdint>

#include "headers/header_tokens.h"
#include "base/heap_string.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMEParameter {
public:
    // Parser's parameter: all strings null, nothing read yet.
    MIMEParameter() = default;
    // A parameter made by name: complete from the start, value null.
    explicit MIMEParameter(const char* name);
    virtual ~MIMEParameter() = default;
    MIMEParameter(const MIMEParameter&) = delete;
    MIMEParameter& operator=(const MIMEParameter&) = delete;

    virtual const char* GetName();
    // Null text: false, nothing changes. Otherwise stores the text without
    // one leading double quote and, when that quote was there, without one
    // trailing double quote.
    virtual bool SetValue(const char* text);
    virtual const char* GetValue();
    // Null text: false, nothing changes; an empty text clears the component.
    virtual bool SetCharset(const char* text);
    virtual const char* GetCharset();
    virtual bool SetLanguage(const char* text);
    virtual const char* GetLanguage();
    // Writes ";\r\n\t", the name, "=" (or "*=" and charset'language' when
    // the parameter is extended) and the value, in double quotes when
    // NeedsQuotes, and then with a backslash before each " and \ in it, so
    // that no value can close its quotes early. A name that ends in "*" is
    // written in the extended form: the name, "=", charset'language' (not
    // for a section "name*N*" with N other than 0) and the value unquoted,
    // every byte of it that is neither "%" nor an attribute character as
    // %XX. Line breaks in the value,
    // character set and language are written so that they cannot end the
    // field (WriteHeaderText). Returns the first non-zero result of the
    // stream, or 0.
    [[nodiscard]] virtual uint32_t Write(MIMELibOutputStream* stream);
    // Consumes the text of one parameter, cut at any byte: the name up to
    // "=" (a line break followed by SPACE or TAB folds and goes with that
    // byte; one followed by any other byte ends the field and the unfinished
    // parameter), then the value up to a ";" outside double quotes or the
    // end of its unfolded line (a fold keeps its SPACE or TAB). Sets
    // *listEnded when the field ended; the byte after the field's last line
    // is not consumed. Completing removes white space around the name, the
    // extended form's "*" of an unnumbered name (a numbered section,
    // "name*N*", keeps it), the character set and language of an unnumbered
    // name or of section 0 (the rest of an extended value stays as it is,
    // percent escapes included), white space
    // around the value, and its quotes: a value that begins with a double
    // quote loses it and a closing one, and inside it \" and \\ become " and
    // \ while any other backslash stays; an unquoted value loses a trailing
    // double quote. Returns the bytes consumed.
    virtual uint32_t Parse(const uint8_t* data, uint32_t length, bool* listEnded);
    virtual bool IsComplete();

    // True when the value is not empty and holds a space or one of
    // -()<>@,;:\"/[]?=
    bool NeedsQuotes() const;
    // The name is not null and equals name without regard to case.
    bool HasName(const char* name) const { return !name_.IsNull() && name_.CompareNoCase(name) == 0; }
    // The charset or the language is not empty.
    bool IsExtended() const { return !charset_.IsEmpty() || !language_.IsEmpty(); }

private:
    void Complete();

    HeapString name_;
    HeapString value_;
    HeapString charset_;
    HeapString language_;
    // The name and the value while they are read; moved into name_ and
    // value_ once complete.
    PendingText pendingName_;
    PendingText pendingValue_;
    bool nameComplete_ = false;
    bool valueComplete_ = false;
    // Read without "=": text after a ";" that ends the field, kept as a
    // name alone and written back the same way.
    bool nameOnly_ = false;
    // A line break has been read; the next byte decides between a fold and
    // the end of the field.
    bool lineEnded_ = false;
    // Where the value being read stands in double quotes.
    QuoteState quotes_;
};

}  // namespace qvmime
