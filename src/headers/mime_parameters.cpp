/*
 * Turns the text of a header field's parameters into an ordered, owned list, and searches, extends
 * and writes that list. Parsing is incremental: the caller keeps one Reading per field and passes
 * it to each call, so a parameter cut between two pieces waits there, off the list, until it is
 * complete. Lookup and writing therefore see finished parameters and those added by name, in list
 * order.
 */
#include "headers/mime_parameters.h"

#include "log/log.h"

namespace qvmime {

namespace {
constexpr uint32_t kEventWriteParameters = 126;
constexpr uint32_t kEventParametersEnded = 133;
}  // namespace

MIMEParameters::~MIMEParameters() = default;

uint32_t MIMEParameters::Parse(Reading& reading, const uint8_t* data, uint32_t length) {
    if (reading.complete_ || length == 0) return 0;
    uint32_t used = 0;
    // A reference, so an unfinished parameter outlives this call: after a piece ending in "char",
    // the next piece goes on with the same object.
    std::unique_ptr<MIMEParameter>& current = reading.current_;
    while (!reading.complete_ && used < length) {
        if (current == nullptr) current = std::make_unique<MIMEParameter>();
        bool listEnded = false;
        used += current->Parse(data + used, length - used, &listEnded);
        if (current->IsComplete()) {
            // Append comes before release: if it throws, the reading still owns the parameter and
            // nothing leaks.
            parameters_.Append(current.get());
            current.release();  // the list owns it now
        }
        if (listEnded) {
            // A parameter that has not reached its "=" ends with the field.
            current.reset();
            // Ends the loop even with bytes left over, and makes later calls return 0.
            reading.complete_ = true;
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
        // A failure stops here, with the earlier parameters already written.
        uint32_t code = parameter->Write(stream);
        if (code != 0) return code;
    }
    return 0;
}

MIMEParameter* MIMEParameters::FindParameter(const char* name) const {
    if (name == nullptr) return nullptr;
    const uint32_t total = count();
    for (uint32_t i = 0; i < total; ++i) {
        MIMEParameter* parameter = parameters_.GetAt(i);
        if (parameter->HasName(name)) return parameter;
    }
    return nullptr;
}

MIMEParameter* MIMEParameters::CreateParameter(const char* name) {
    if (name == nullptr) return nullptr;
    auto* parameter = new MIMEParameter(name);
    try {
        parameters_.Append(parameter);
    } catch (...) {
        // The list has not taken ownership when Append throws, so the parameter is freed here.
        delete parameter;
        throw;
    }
    return parameter;
}

}  // namespace qvmime
