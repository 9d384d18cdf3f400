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

MIMEField::MIMEField(const char* name) : name_(name), nameComplete_(true), valueComplete_(true) {}

const char* MIMEField::GetName() { return name_.text(); }
const char* MIMEField::GetValue() { return value_.text(); }

bool MIMEField::SetValue(const char* text) {
    // A copy first: text may point into the current value.
    HeapString copy(text);
    value_ = copy;
    return true;
}

uint32_t MIMEField::GetParameterCount() { return parameters_.count(); }

bool MIMEField::GetParameterEx(const char* name, HeapString& value, HeapString& charset, HeapString& language) {
    MIMEParameter* parameter = parameters_.FindParameter(name);
    if (parameter == nullptr) return false;
    value.Assign(parameter->GetValue());
    charset.Assign(parameter->GetCharset());
    language.Assign(parameter->GetLanguage());
    return true;
}

bool MIMEField::GetParameter(const char* name, HeapString& value) {
    MIMEParameter* parameter = parameters_.FindParameter(name);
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
    MIMEParameter* parameter = parameters_.FindParameter(name);
    if (parameter == nullptr) parameter = parameters_.CreateParameter(name);
    if (parameter == nullptr) return false;
    if (!parameter->SetValue(value)) return false;
    // Each is replaced only when given; null keeps what the parameter had.
    parameter->SetCharset(charset);
    parameter->SetLanguage(language);
    return true;
}

bool MIMEField::IsComplete() { return nameComplete_ && valueComplete_ && parameters_.complete(); }

uint32_t MIMEField::Write(MIMELibOutputStream* stream) {
    log::Text(log::kDetail, kEventWriteField, TextOrEmpty(name_.text()));
    uint32_t code = WriteRawText(stream, name_.text());
    if (code == 0) code = WriteRawText(stream, ": ");
    if (code != 0) return code;
    log::Text(log::kDetail, kEventWriteValue, TextOrEmpty(value_.text()));
    code = WriteHeaderText(stream, value_.text());
    if (code == 0) code = parameters_.Write(stream);
    if (code == 0) code = WriteRawText(stream, "\r\n");
    return code;
}

uint32_t MIMEField::Parse(const uint8_t* data, uint32_t length, uint32_t /*flag*/) {
    char token[kTokenBufferSize + 1];
    uint32_t used = 0;

    // The name: everything up to the first colon, line breaks included.
    while (!nameComplete_) {
        if (used == length) return used;
        uint32_t delimiter = 0;
        uint32_t consumed = ScanToken(data + used, length - used, ":", token, &delimiter);
        AppendToken(pendingName_, token, delimiter != 0 ? consumed - 1 : consumed);
        used += consumed;
        if (delimiter != 0) {
            pendingName_.MoveTo(name_);
            nameComplete_ = true;
            isReceived_ = name_.CompareNoCase(kReceived) == 0;
            log::Text(log::kDetail, kEventFieldName, TextOrEmpty(name_.text()));
        }
    }

    // The value, up to the first semicolon (not for Received) or the end of
    // the unfolded line.
    if (!valueComplete_) {
        FoldedTextEnd end =
            ReadFoldedText(data, length, used, isReceived_ ? '\0' : ';', FoldRule::kKeepWhiteSpace, pendingValue_, lineEnded_);
        if (end == FoldedTextEnd::kNeedMore) return used;
        pendingValue_.MoveTo(value_);
        valueComplete_ = true;
        if (end == FoldedTextEnd::kFieldEnd) {
            // No parameters; the byte that starts the next line is left to
            // the caller.
            parameters_.MarkComplete();
            return used;
        }
        log::Text(log::kDetail, kEventValueBeforeParameters, TextOrEmpty(value_.text()));
    }

    // The parameters read the rest of the field.
    while (!parameters_.complete() && used < length) {
        uint32_t consumed = parameters_.Parse(data + used, length - used);
        if (consumed == 0) break;
        used += consumed;
    }
    return used;
}

}  // namespace qvmime
