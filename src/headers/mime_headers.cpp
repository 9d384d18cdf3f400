#include "headers/mime_headers.h"

#include <algorithm>

#include "headers/header_tokens.h"
#include "log/log.h"

namespace qvmime {

namespace {
constexpr uint32_t kEventWriteHeaders = 124;
constexpr uint32_t kEventHeadersComplete = 134;
}  // namespace

MIMEHeaders::~MIMEHeaders() {
    for (uint32_t i = 0; i < count_; ++i) delete fields()[i];
    if (capacity_ != 0) delete[] many_;
    delete current_;
}

void MIMEHeaders::Append(MIMEField* field) {
    if (capacity_ == 0 && count_ == 0) {
        one_ = field;
        count_ = 1;
        return;
    }
    if (capacity_ == 0 || count_ == capacity_) {
        const uint32_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
        auto** grown = new MIMEField*[capacity];
        std::copy(fields(), fields() + count_, grown);
        if (capacity_ != 0) delete[] many_;
        many_ = grown;
        capacity_ = capacity;
    }
    many_[count_++] = field;
}

uint32_t MIMEHeaders::Parse(const uint8_t* data, uint32_t length, uint32_t flag) {
    static constexpr uint8_t kCR[] = {'\r'};
    uint32_t used = 0;
    uint32_t counted = 0;
    while (!complete_ && used < length) {
        if (current_ == nullptr || current_->NameLineEnded()) {
            // At the start of a line outside a field's value: CR LF or LF
            // alone is the empty line. It ends the block also after text
            // without a colon, which is left out: no field holds it.
            if (!ReadLineStart(data, length, used)) break;
            if (complete_) {
                delete current_;
                current_ = nullptr;
                break;
            }
            if (current_ == nullptr) {
                current_ = new MIMEField();
            } else if (skippedCR_) {
                // Not the empty line: inside a name the CR is text.
                counted += current_->Parse(kCR, 1, flag);
            }
            skippedCR_ = false;
        }
        uint32_t consumed = current_->Parse(data + used, length - used, flag);
        used += consumed;
        counted += consumed;
        if (current_->IsComplete()) {
            Append(current_);
            current_ = nullptr;
        }
    }
    lastPassed_ = used;
    return counted;
}

bool MIMEHeaders::ReadLineStart(const uint8_t* data, uint32_t length, uint32_t& used) {
    // One CR is skipped; when it ends the input, the next call must not skip
    // a second one.
    SkipNulBytes(data, length, used);
    if (!skippedCR_ && used < length && data[used] == '\r') {
        ++used;
        skippedCR_ = true;
    }
    SkipNulBytes(data, length, used);
    if (used == length) return false;
    if (data[used] == '\n') {
        ++used;
        complete_ = true;
        skippedCR_ = false;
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
        Append(field);
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

MIMEField* MIMEHeaders::FindField(const char* name) const {
    if (name == nullptr) return nullptr;
    for (uint32_t i = 0; i < count_; ++i) {
        if (fields()[i]->HasName(name)) return fields()[i];
    }
    return nullptr;
}

}  // namespace qvmime
