#include "headers/mime_parameters.h"

#include "log/log.h"

namespace qvmime {

namespace {
constexpr uint32_t kEventWriteParameters = 126;
constexpr uint32_t kEventParametersEnded = 133;
}  // namespace

MIMEParameters::~MIMEParameters() {
    for (MIMEParameter* parameter : parameters_) delete parameter;
    delete current_;
}

uint32_t MIMEParameters::Parse(const uint8_t* data, uint32_t length) {
    if (complete_ || length == 0) return 0;
    uint32_t used = 0;
    while (!complete_ && used < length) {
        if (current_ == nullptr) current_ = new MIMEParameter();
        bool listEnded = false;
        used += current_->Parse(data + used, length - used, &listEnded);
        if (current_->IsComplete()) {
            parameters_.push_back(current_);
            current_ = nullptr;
        }
        if (listEnded) {
            // A parameter that has not reached its "=" ends with the field.
            delete current_;
            current_ = nullptr;
            complete_ = true;
            log::Number(log::kTrace, kEventParametersEnded, count());
        }
    }
    return used;
}

uint32_t MIMEParameters::Write(MIMELibOutputStream* stream) {
    uint32_t total = count();
    if (total != 0) log::Number(log::kTrace, kEventWriteParameters, total);
    for (uint32_t index = 0; index < total; ++index) {
        MIMEParameter* parameter = GetAt(index);
        if (parameter == nullptr) continue;
        uint32_t code = parameter->Write(stream);
        if (code != 0) return code;
    }
    return 0;
}

MIMEParameter* MIMEParameters::FindParameter(const char* name) const {
    if (name == nullptr) return nullptr;
    for (MIMEParameter* parameter : parameters_) {
        if (parameter->HasName(name)) return parameter;
    }
    return nullptr;
}

MIMEParameter* MIMEParameters::CreateParameter(const char* name) {
    if (name == nullptr) return nullptr;
    auto* parameter = new MIMEParameter(name);
    try {
        parameters_.push_back(parameter);
    } catch (...) {
        delete parameter;
        throw;
    }
    return parameter;
}

}  // namespace qvmime
