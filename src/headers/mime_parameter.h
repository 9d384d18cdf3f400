// MIMEParameter: one name=value item after a header field's value, with the
// character set and language of the extended "name*=charset'language'value"
// form. Parsed from header text piece by piece, or created by name.
#pragma once

#include <cstdint>
#include <memory>

#include "headers/header_tokens.h"
#include "base/heap_string.h"
#include "base/text_pair.h"
#include "sinks/output_stream.h"

namespace qvmime {

class MIMEParameter {
public:
    // Parser's parameter: all strings null, nothing read yet.
    MIMEParameter();
    // A parameter made by name: complete from the start, value null.
    explicit MIMEParameter(const char* name);
    ~MIMEParameter();
    MIMEParameter(const MIMEParameter&) = delete;
    MIMEParameter& operator=(const MIMEParameter&) = delete;

    const char* GetName() const;
    // Null text: false, nothing changes. Otherwise stores the text without
    // one leading double quote and, when that quote was there, without one
    // trailing double quote.
    bool SetValue(const char* text);
    const char* GetValue() const;
    // Null text: false, nothing changes; an empty text clears the component.
    bool SetCharset(const char* text);
    const char* GetCharset() const;
    bool SetLanguage(const char* text);
    const char* GetLanguage() const;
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
    [[nodiscard]] uint32_t Write(MIMELibOutputStream* stream);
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
    uint32_t Parse(const uint8_t* data, uint32_t length, bool* listEnded);
    bool IsComplete() const;

    // True when the value is not empty and holds a space or one of
    // -()<>@,;:\"/[]?=
    bool NeedsQuotes() const;
    // The name is not null and equals name without regard to case.
    bool HasName(const char* name) const {
        const char* own = GetName();
        return own != nullptr && CompareTextNoCase(own, name) == 0;
    }
    // The charset or the language is not empty.
    bool IsExtended() const;

private:
    // The state of a parameter while it is read; it goes once the parameter
    // is complete, leaving its texts in two blocks at most.
    struct Reader;
    // Trims the texts read and splits off the labels, then packs them.
    void Complete();
    static void CompleteTexts(Reader& r);
    // Moves the reader's texts into the blocks; the reader goes.
    void Pack();
    // Read without "=": text after a ";" that ends the field, kept as a
    // name alone and written back the same way.
    bool nameOnly() const { return (text_.bits() & kNameOnly) != 0; }

    static constexpr uint8_t kNameOnly = 0x02;
    // The name (first) and the value (second), with the bit kNameOnly.
    TextPair text_;
    // The character set (first) and the language (second) of the extended
    // form; nothing is allocated while both are null.
    TextPair labels_;
    std::unique_ptr<Reader> reader_;
};

}  // namespace qvmime
