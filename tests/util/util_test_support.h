// Helpers of the companion library's tests: they use nothing but the two
// public headers.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"

namespace qvmime_util_test {

using qvmime_test::Entity;

// A message decoded into memory from its text.
inline QVMIME_HANDLE DecodeMessage(const std::string& text) {
    QVMIME_HANDLE message = QVMIMECreate();
    QVMIMEDecodeMessageToBuffer(message);
    QVMIMEDecodeMessageFromBuffer(message, text.data(), static_cast<QVMIME_U32>(text.size()));
    return message;
}

// The text an out-text query gives: queried for its size, then copied.
// "<fail CODE>" when a call fails.
template <typename Query>
std::string Text(Query query) {
    QVMIME_U32 length = 0;
    if (!query(static_cast<char*>(nullptr), &length)) return "<fail " + std::to_string(QVMIMEGetLastError()) + ">";
    if (length == 0) return std::string();
    std::vector<char> buffer(length, '\x7f');
    QVMIME_U32 size = length;
    if (!query(buffer.data(), &size)) return "<fail " + std::to_string(QVMIMEGetLastError()) + ">";
    if (size != length || buffer[length - 1] != '\0') return "<bad copy>";
    return std::string(buffer.data(), length - 1);
}

inline std::string FileName(QVMIME_HANDLE entity) {
    return Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetFileName(entity, out, length); });
}

inline std::string Sanitized(const std::string& name) {
    return Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilSanitizeFileName(name.c_str(), out, length); });
}

inline std::string DecodedHeader(const std::string& text) {
    return Text([&](char* out, QVMIME_U32* length) { return QVMIMEUtilDecodeHeaderText(text.c_str(), out, length); });
}

inline std::string Encoded(const std::string& text, const char* charset, QVMIME_U32 encoding, QVMIME_U32 flags = 0,
                           QVMIME_U32 used = 0) {
    return Text([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilEncodeHeaderText(text.c_str(), charset, encoding, flags, used, out, length);
    });
}

// The whole encoded message.
inline std::string EncodeMessage(QVMIME_HANDLE message) {
    QVMIME_U32 length = 0;
    if (!QVMIMEEncodeMessageToBuffer(message, nullptr, &length)) return "<fail>";
    std::string text(length, '\0');
    if (!QVMIMEEncodeMessageToBuffer(message, text.data(), &length)) return "<fail>";
    text.resize(length);
    return text;
}

}  // namespace qvmime_util_test
