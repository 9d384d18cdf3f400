#include "headers/mime_parameter.h"

#include <cstring>

#include "headers/header_syntax.h"
#include "headers/header_text_writer.h"
#include "headers/header_tokens.h"
#include "log/log.h"

namespace qvmime {

namespace {

constexpr uint32_t kEventWriteParameter = 127;
constexpr uint32_t kEventWriteParameterValue = 128;
constexpr uint32_t kEventParameterName = 130;
constexpr uint32_t kEventParameterValue = 131;

// Characters that make a written value go in double quotes.
constexpr char kQuotedCharacters[] = " -()<>@,;:\\\"/[]?=";

// Splits "prefix'rest" in value: a non-empty prefix goes to component, the
// value keeps what follows the apostrophe. No apostrophe: nothing changes.
void SplitAtApostrophe(HeapString& value, HeapString& component) {
    int32_t at = value.Find('\'');
    if (at < 0) return;
    uint32_t position = static_cast<uint32_t>(at);
    if (position > 0) component = value.Left(position);
    value = value.Right(value.GetLength() - position - 1);
}

// The text with a backslash before each double quote and backslash: what
// stands between the quotes of a written value.
std::string EscapedForQuotes(const char* text) {
    std::string escaped;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') escaped += '\\';
        escaped += *c;
    }
    return escaped;
}

enum class Section { kNone, kFirst, kLater };

// Whether a name that ends in "*" is a numbered section, "name*N*" (N
// decimal digits), and which one: 0 is the first, which alone may carry a
// character set and language.
Section SectionOfExtended(const char* name, uint32_t length) {
    --length;  // the final "*"
    uint32_t digits = 0;
    while (digits < length && name[length - 1 - digits] >= '0' && name[length - 1 - digits] <= '9') ++digits;
    if (digits == 0 || digits == length || name[length - 1 - digits] != '*') return Section::kNone;
    for (uint32_t i = length - digits; i < length; ++i) {
        if (name[i] != '0') return Section::kLater;
    }
    return Section::kFirst;
}

// The text in the extended form: attribute characters stay, "%" stays (the
// value holds its escapes already), every other byte becomes %XX, so the
// value can hold no quote, separator, space or line break.
std::string PercentEncodedExtended(const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char* c = text; *c != '\0'; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        if (byte == '%' || IsAttributeChar(*c)) {
            encoded += *c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

}  // namespace

struct MIMEParameter::Reader {
    HeapString name;
    HeapString value;
    HeapString charset;
    HeapString language;
    // The name and the value while they are read; moved into name and
    // value once complete.
    PendingText pendingName;
    PendingText pendingValue;
    bool nameComplete = false;
    bool valueComplete = false;
    bool nameOnly = false;
    // A line break has been read; the next byte decides between a fold and
    // the end of the field.
    bool lineEnded = false;
    // Where the value being read stands in double quotes.
    QuoteState quotes;
    // Complete, though memory was short for moving the texts out.
    bool done = false;
};

MIMEParameter::MIMEParameter() : reader_(std::make_unique<Reader>()) {}

MIMEParameter::MIMEParameter(const char* name) { text_.Set(name, nullptr, 0); }

MIMEParameter::~MIMEParameter() = default;

bool MIMEParameter::IsComplete() const { return reader_ == nullptr || reader_->done; }

const char* MIMEParameter::GetName() const { return reader_ != nullptr ? reader_->name.text() : text_.first(); }
const char* MIMEParameter::GetValue() const { return reader_ != nullptr ? reader_->value.text() : text_.second(); }
const char* MIMEParameter::GetCharset() const {
    return reader_ != nullptr ? reader_->charset.text() : labels_.first();
}
const char* MIMEParameter::GetLanguage() const {
    return reader_ != nullptr ? reader_->language.text() : labels_.second();
}

bool MIMEParameter::SetValue(const char* text) {
    if (text == nullptr) return false;
    bool quoted = text[0] == '"';
    // A copy first: text may point into the current value.
    HeapString copy(quoted ? text + 1 : text);
    uint32_t length = copy.GetLength();
    if (quoted && length > 0 && copy.text()[length - 1] == '"') copy.mutable_text()[length - 1] = '\0';
    if (reader_ != nullptr) {
        reader_->value = copy;
        reader_->nameOnly = false;
        return true;
    }
    text_.Set(text_.first(), copy.text(), static_cast<uint8_t>(text_.bits() & ~kNameOnly));
    return true;
}

bool MIMEParameter::SetCharset(const char* text) {
    if (text == nullptr) return false;
    if (reader_ != nullptr) {
        HeapString copy(text);
        reader_->charset = copy;
        return true;
    }
    labels_.SetFirst(text);
    return true;
}

bool MIMEParameter::SetLanguage(const char* text) {
    if (text == nullptr) return false;
    if (reader_ != nullptr) {
        HeapString copy(text);
        reader_->language = copy;
        return true;
    }
    labels_.SetSecond(text);
    return true;
}

namespace {

bool IsEmptyText(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

bool MIMEParameter::IsExtended() const { return !IsEmptyText(GetCharset()) || !IsEmptyText(GetLanguage()); }

bool MIMEParameter::NeedsQuotes() const {
    const char* value = GetValue();
    return !IsEmptyText(value) && std::strpbrk(value, kQuotedCharacters) != nullptr;
}

uint32_t MIMEParameter::Write(MIMELibOutputStream* stream) {
    const char* name = GetName();
    const char* value = GetValue();
    const char* charset = GetCharset();
    const char* language = GetLanguage();
    log::Text(log::kDetail, kEventWriteParameter, TextOrEmpty(name));
    // A name that ends in "*" is written as it is, in the extended form:
    // charset'language' first unless it is a section after the first, then
    // the value percent-encoded. Other names get "*=" and charset'language'
    // when they have either.
    auto nameLength = static_cast<uint32_t>(name != nullptr ? std::strlen(name) : 0);
    bool starred = nameLength > 0 && name[nameLength - 1] == '*';
    bool labels = starred ? SectionOfExtended(name, nameLength) != Section::kLater : IsExtended();
    bool quotes = !starred && NeedsQuotes();
    uint32_t code = WriteRawText(stream, ";\r\n\t");
    if (code == 0) code = WriteRawText(stream, name);
    if (nameOnly()) return code;
    if (code == 0) code = WriteRawText(stream, labels && !starred ? "*=" : "=");
    if (labels) {
        if (code == 0 && !IsEmptyText(charset)) code = WriteHeaderText(stream, charset);
        if (code == 0) code = WriteRawText(stream, "'");
        if (code == 0 && !IsEmptyText(language)) code = WriteHeaderText(stream, language);
        if (code == 0) code = WriteRawText(stream, "'");
    }
    if (code == 0 && quotes) code = WriteRawText(stream, "\"");
    if (code != 0) return code;
    log::Text(log::kValues, kEventWriteParameterValue, TextOrEmpty(value));
    if (starred) return WriteRawText(stream, PercentEncodedExtended(TextOrEmpty(value)).c_str());
    code = quotes ? WriteHeaderText(stream, EscapedForQuotes(value).c_str()) : WriteHeaderText(stream, value);
    if (code == 0 && quotes) code = WriteRawText(stream, "\"");
    return code;
}

namespace {

// The text of a parameter without "=", without the separators and white
// space around it ("; ;" at the end of a field leaves nothing).
void TrimSemicolonsAndWhiteSpace(HeapString& text) {
    if (text.IsEmpty()) return;
    const char* begin = text.text();
    const char* end = begin + text.GetLength();
    auto isSeparator = [](char c) { return c == ';' || c == ' ' || c == '\t'; };
    while (begin < end && isSeparator(*begin)) ++begin;
    while (end > begin && isSeparator(end[-1])) --end;
    HeapString trimmed = text.Mid(static_cast<uint32_t>(begin - text.text()), static_cast<uint32_t>(end - begin));
    text = trimmed;
}

}  // namespace

uint32_t MIMEParameter::Parse(const uint8_t* data, uint32_t length, bool* listEnded) {
    if (IsComplete()) return 0;
    Reader& r = *reader_;
    uint32_t used = 0;
    // The name, up to "=". A line break that is not a fold ends the field,
    // and with it this parameter, which has no "=": its text (prose after a
    // ";" in a Subject, say) is kept as a name alone, so that no text of the
    // field is lost; nothing but white space is dropped.
    if (!r.nameComplete) {
        if (length == 0) return 0;
        FoldedTextEnd end = ReadFoldedText(data, length, used, '=', FoldRule::kJoin, r.pendingName, r.lineEnded);
        if (end == FoldedTextEnd::kNeedMore) return used;
        if (end == FoldedTextEnd::kFieldEnd) {
            *listEnded = true;
            r.pendingName.MoveTo(r.name);
            TrimSemicolonsAndWhiteSpace(r.name);
            if (!r.name.IsEmpty()) {
                r.nameComplete = true;
                r.valueComplete = true;
                r.nameOnly = true;
                log::Text(log::kDetail, kEventParameterName, TextOrEmpty(r.name.text()));
                Pack();
            }
            return used;
        }
        r.pendingName.MoveTo(r.name);
        r.nameComplete = true;
        log::Text(log::kDetail, kEventParameterName, TextOrEmpty(r.name.text()));
    }
    // The value, up to a ";" outside double quotes or the end of its
    // unfolded line; the quotes and escapes go when it is complete.
    FoldedTextEnd end =
        ReadFoldedText(data, length, used, ';', FoldRule::kKeepWhiteSpace, r.pendingValue, r.lineEnded, &r.quotes);
    if (end == FoldedTextEnd::kNeedMore) return used;
    if (end == FoldedTextEnd::kFieldEnd) *listEnded = true;
    r.pendingValue.MoveTo(r.value);
    r.valueComplete = true;
    Complete();
    return used;
}

void MIMEParameter::Complete() {
    CompleteTexts(*reader_);
    Pack();
}

void MIMEParameter::Pack() {
    Reader& r = *reader_;
    // Memory short: the texts stay with the reader, complete all the same.
    if (!text_.Set(r.name.text(), r.value.text(), r.nameOnly ? kNameOnly : 0)) {
        r.done = true;
        return;
    }
    if (!(r.charset.IsNull() && r.language.IsNull()) && !labels_.Set(r.charset.text(), r.language.text(), 0)) {
        r.done = true;
        return;
    }
    reader_.reset();
}

void MIMEParameter::CompleteTexts(Reader& r) {
    // White space between the name and "=" is no part of the name.
    r.name.Trim();
    // The extended form: an unnumbered name loses its "*" and keeps the
    // character set and language apart; a numbered section keeps the "*",
    // so that it stays apart from a plain section of the same number, and
    // only the first section has a character set and language.
    uint32_t nameLength = r.name.GetLength();
    if (nameLength > 0 && r.name.text()[nameLength - 1] == '*') {
        Section section = SectionOfExtended(r.name.text(), nameLength);
        if (section == Section::kNone) r.name.mutable_text()[nameLength - 1] = '\0';
        if (section != Section::kLater) {
            SplitAtApostrophe(r.value, r.charset);
            SplitAtApostrophe(r.value, r.language);
        }
    }
    if (r.value.IsEmpty()) return;
    r.value.Trim();
    uint32_t length = r.value.GetLength();
    char* text = r.value.mutable_text();
    if (length > 0 && text[0] == '"') {
        // Quoted: the text after the opening quote, without a closing quote
        // at the end, and with \" and \\ standing for the character after
        // the backslash. Any other backslash stays, as in the Windows paths
        // that mail programs quote. Shortened in place.
        uint32_t out = 0;
        for (uint32_t in = 1; in < length; ++in) {
            if (text[in] == '"' && in + 1 == length) break;
            if (text[in] == '\\' && in + 1 < length && (text[in + 1] == '"' || text[in + 1] == '\\')) ++in;
            text[out++] = text[in];
        }
        text[out] = '\0';
    } else if (length > 0 && text[length - 1] == '"') {
        text[length - 1] = '\0';
    }
    log::Text(log::kValues, kEventParameterValue, TextOrEmpty(r.value.text()));
}

}  // namespace qvmime
