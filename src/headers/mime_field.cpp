#include "headers/mime_field.h"

#include "headers/header_text_writer.h"
#include "headers/header_tokens.h"
#include "log/log.h"

namespace qvmime {

namespace {

constexpr uint32_t kEventFieldName = 123;
constexpr uint32_t kEventWriteField = 125;
constexpr uint32_t kEventWriteValue = 129;
constexpr uint32_t kEventValueBeforeParameters = 132;

constexpr char kReceived[] = "Received";

}  // namespace

struct MIMEField::Reader {
    HeapString name;
    HeapString value;
    // The name and then the value while it is read; moved into name or
    // value once complete (the name is, before the value begins).
    PendingText pending;
    bool nameComplete = false;
    bool valueComplete = false;
    // A line break inside the value has been read; the next byte decides
    // between a fold and the end of the field.
    bool lineEnded = false;
    // The name so far ends with a line break (text without a colon).
    bool nameLineEnded = false;
    bool isReceived = false;  // the value keeps its semicolons
    // The field ended without parameters.
    bool noParameters = false;
    MIMEParameters::Reading parameters;
};

MIMEField::MIMEField() : reader_(std::make_unique<Reader>()) {}

MIMEField::MIMEField(const char* name) { text_.Set(name, nullptr, 0); }

MIMEField::~MIMEField() = default;

const char* MIMEField::GetName() const { return reader_ != nullptr ? reader_->name.text() : text_.first(); }
const char* MIMEField::GetValue() const { return reader_ != nullptr ? reader_->value.text() : text_.second(); }

bool MIMEField::HasName(const char* name) const {
    const char* own = GetName();
    return own != nullptr && CompareTextNoCase(own, name) == 0;
}

bool MIMEField::SetValue(const char* text) {
    if (reader_ != nullptr) {
        // A copy first: text may point into the current value.
        HeapString copy(text);
        reader_->value = copy;
        return true;
    }
    text_.SetSecond(text);
    return true;
}

bool MIMEField::GetParameterEx(const char* name, HeapString& value, HeapString& charset, HeapString& language) {
    MIMEParameter* parameter = FindParameter(name);
    if (parameter == nullptr) return false;
    value.Assign(parameter->GetValue());
    charset.Assign(parameter->GetCharset());
    language.Assign(parameter->GetLanguage());
    return true;
}

bool MIMEField::GetParameter(const char* name, HeapString& value) {
    MIMEParameter* parameter = FindParameter(name);
    if (parameter == nullptr) return false;
    value.Assign(parameter->GetValue());
    return true;
}

bool MIMEField::GetParameterAtEx(uint32_t index, HeapString& name, HeapString& value, HeapString& charset,
                                 HeapString& language) {
    MIMEParameter* parameter = parameters_.GetAt(index);
    if (parameter == nullptr) return false;
    name.Assign(parameter->GetName());
    value.Assign(parameter->GetValue());
    charset.Assign(parameter->GetCharset());
    language.Assign(parameter->GetLanguage());
    return true;
}

bool MIMEField::GetParameterAt(uint32_t index, HeapString& name, HeapString& value) {
    MIMEParameter* parameter = parameters_.GetAt(index);
    if (parameter == nullptr) return false;
    name.Assign(parameter->GetName());
    value.Assign(parameter->GetValue());
    return true;
}

bool MIMEField::SetParameter(const char* name, const char* value, const char* charset, const char* language) {
    if (name == nullptr) return false;
    MIMEParameter* parameter = FindParameter(name);
    if (parameter == nullptr) parameter = parameters().CreateParameter(name);
    if (parameter == nullptr) return false;
    if (!parameter->SetValue(value)) return false;
    // Each is replaced only when given; null keeps what the parameter had.
    parameter->SetCharset(charset);
    parameter->SetLanguage(language);
    return true;
}

bool MIMEField::ParametersComplete() const {
    return reader_ == nullptr || reader_->noParameters || reader_->parameters.complete();
}

bool MIMEField::NameLineEnded() const { return reader_ != nullptr && reader_->nameLineEnded; }

bool MIMEField::IsComplete() const {
    if (reader_ == nullptr) return (text_.bits() & kParsed) != 0;
    return reader_->nameComplete && reader_->valueComplete && ParametersComplete();
}

void MIMEField::Finish() {
    // Memory short: the field stays with its reader, complete all the same.
    if (!text_.Set(reader_->name.text(), reader_->value.text(), kParsed)) return;
    reader_.reset();
}

uint32_t MIMEField::Write(MIMELibOutputStream* stream) {
    log::Text(log::kDetail, kEventWriteField, TextOrEmpty(GetName()));
    uint32_t code = WriteRawText(stream, GetName());
    if (code == 0) code = WriteRawText(stream, ": ");
    if (code != 0) return code;
    log::Text(log::kDetail, kEventWriteValue, TextOrEmpty(GetValue()));
    code = WriteHeaderText(stream, GetValue());
    if (code == 0) code = parameters_.Write(stream);
    if (code == 0) code = WriteRawText(stream, "\r\n");
    return code;
}

uint32_t MIMEField::Parse(const uint8_t* data, uint32_t length, uint32_t /*flag*/) {
    if (IsComplete()) {
        // Read to its end; a reader left by a shortage of memory goes now.
        if (reader_ != nullptr) Finish();
        return 0;
    }
    if (reader_ == nullptr) {
        // A field made by name reads parameters only.
        reader_ = std::make_unique<Reader>();
        reader_->name.Assign(text_.first());
        reader_->value.Assign(text_.second());
        reader_->nameComplete = true;
        reader_->valueComplete = true;
    }
    Reader& r = *reader_;
    char token[kTokenBufferSize + 1];
    uint32_t used = 0;

    // The name: everything up to the first colon, line breaks included. A
    // line break returns, so that the header list sees the next line start.
    constexpr uint32_t kColon = 1;
    constexpr uint32_t kLF = 2;
    while (!r.nameComplete) {
        if (used == length) return used;
        uint32_t delimiter = 0;
        uint32_t consumed = ScanToken(data + used, length - used, ":\n", token, &delimiter);
        uint32_t copied = consumed;
        if (delimiter == kColon) --copied;
        if (delimiter == kLF) token[copied - 1] = '\n';  // the LF stays in the name
        AppendToken(r.pending, token, copied);
        used += consumed;
        r.nameLineEnded = delimiter == kLF;
        if (r.nameLineEnded) return used;
        if (delimiter == kColon) {
            r.pending.MoveTo(r.name);
            r.nameComplete = true;
            r.isReceived = r.name.CompareNoCase(kReceived) == 0;
            log::Text(log::kDetail, kEventFieldName, TextOrEmpty(r.name.text()));
        }
    }

    // The value, up to the first semicolon (not for Received) or the end of
    // the unfolded line.
    if (!r.valueComplete) {
        FoldedTextEnd end =
            ReadFoldedText(data, length, used, r.isReceived ? '\0' : ';', FoldRule::kKeepWhiteSpace, r.pending, r.lineEnded);
        if (end == FoldedTextEnd::kNeedMore) return used;
        r.pending.MoveTo(r.value);
        r.valueComplete = true;
        if (end == FoldedTextEnd::kFieldEnd) {
            // No parameters; the byte that starts the next line is left to
            // the caller.
            r.noParameters = true;
            Finish();
            return used;
        }
        log::Text(log::kDetail, kEventValueBeforeParameters, TextOrEmpty(r.value.text()));
    }

    // The parameters read the rest of the field.
    while (!r.parameters.complete() && used < length) {
        uint32_t consumed = parameters_.Parse(r.parameters, data + used, length - used);
        if (consumed == 0) break;
        used += consumed;
    }
    if (r.parameters.complete()) Finish();
    return used;
}

}  // namespace qvmime
