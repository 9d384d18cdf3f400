// The callback sink: hands each write to a function of the caller's or of
// the library's.
#pragma once

#include <cstdint>

#include "sinks/output_stream.h"

namespace qvmime {

// (context, entity handle or null, data, length, end) -> code, 0 to go on.
using WriteCallback = uint32_t (*)(void* context, void* entity, const uint8_t* data, uint32_t length,
                                   uint32_t end);

class QVMIMEStreamOutputStream : public MIMELibOutputStream {
public:
    uint32_t Close() override;  // forgets the callback; 1
    // No callback: 0, data dropped; otherwise the callback's result.
    [[nodiscard]] uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override;
    virtual uint32_t SetCallback(WriteCallback callback, void* context, void* entity);

private:
    WriteCallback callback_ = nullptr;
    void* context_ = nullptr;
    void* entity_ = nullptr;
};

}  // namespace qvmime
