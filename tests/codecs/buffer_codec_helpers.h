// Test helpers for the buffer codecs: one fresh codec per operation, results
// as strings.
#pragma once

#include <cstdint>
#include <string>

#include "base/binary_data.h"

namespace qvmime::testing {

// The encoded text, or "(null)" when Encode returns null.
template <class Codec>
std::string EncodedBy(const std::string& data) {
    Codec codec;
    const char* text = codec.Encode(data.data(), static_cast<uint32_t>(data.size()));
    return text ? std::string(text) : std::string("(null)");
}

template <class Codec>
std::string DecodedBy(const char* text) {
    BinaryData result;
    Codec codec;
    codec.Decode(text, result);
    return std::string(reinterpret_cast<const char*>(result.storage()), result.length());
}

}  // namespace qvmime::testing
