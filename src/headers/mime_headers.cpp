#include "headers/mime_headers.h"

#include "headers/header_tokens.h"
#include "log/log.h"

namespace qvmime {

namespace {
constexpr uint32_t kEventWriteHeaders = 124;
constexpr uint32_t kEventHeadersComplete = 134;
}  // namespace

MIMEHeaders::~MIMEHeaders() = default;

uint32_t MIMEHeaders::Parse(Reading& reading, const uint8_t* data, uint32_t length, uint32_t flag) {
    static constexpr uint8_t kCR[] = {'\r'};
    uint32_t used = 0;
    uint32_t counted = 0;
    while (!reading.complete_ && used < length) {
        std::unique_ptr<MIMEField>& current = reading.current_;
        if (current == nullptr || current->NameLineEnded()) {
            // At the start of a line outside a field's value: CR LF or LF
            // alone is the empty line. It ends the block also after text
            // without a colon, which is left out: no field holds it.
            if (!ReadLineStart(reading, data, length, used)) break;
            if (reading.complete_) {
                current.reset();
                break;
            }
            if (current == nullptr) {
                current = std::make_unique<MIMEField>();
            } else if (reading.skippedCR_) {
                // Not the empty line: inside a name the CR is text.
                counted += current->Parse(kCR, 1, flag);
            }
            reading.skippedCR_ = false;
        }
        uint32_t consumed = current->Parse(data + used, length - used, flag);
        used += consumed;
        counted += consumed;
        if (current->IsComplete()) {
            fields_.Append(current.get());
            current.release();  // the list owns it now
        }
    }
    reading.lastPassed_ = used;
    return counted;
}

bool MIMEHeaders::ReadLineStart(Reading& reading, const uint8_t* data, uint32_t length, uint32_t& used) {
    // One CR is skipped; when it ends the input, the next call must not skip
    // a second one.
    SkipNulBytes(data, length, used);
    if (!reading.skippedCR_ && used < length && data[used] == '\r') {
        ++used;
        reading.skippedCR_ = true;
    }
    SkipNulBytes(data, length, used);
    if (used == length) return false;
    if (data[used] == '\n') {
        ++used;
        reading.complete_ = true;
        reading.skippedCR_ = false;
        log::Number(log::kTrace, kEventHeadersComplete, count());
    }
    return true;
}

uint32_t MIMEHeaders::Write(MIMELibOutputStream* stream) {
    uint32_t total = count();
    log::Number(log::kTrace, kEventWriteHeaders, total);
    for (uint32_t index = 0; index < total; ++index) {
        MIMEField* field = GetAt(index);
        if (field == nullptr) continue;
        uint32_t code = field->Write(stream);
        if (code != 0) return code;
    }
    if (total == 0) return 0;
    return stream->Write(reinterpret_cast<const uint8_t*>("\r\n"), 2, 0);
}

MIMEField* MIMEHeaders::CreateField(const char* name) {
    if (name == nullptr) return nullptr;
    auto* field = new MIMEField(name);
    try {
        fields_.Append(field);
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

MIMEField* MIMEHeaders::FindField(const char* name) const {
    if (name == nullptr) return nullptr;
    const uint32_t total = count();
    for (uint32_t i = 0; i < total; ++i) {
        MIMEField* field = fields_.GetAt(i);
        if (field->HasName(name)) return field;
    }
    return nullptr;
}

}  // namespace qvmime
