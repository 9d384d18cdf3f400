// QVMIMEDecodeEncodedWords and QVMIMEContainsEncodedWords on any text: the
// decoded text follows the out-buffer convention exactly (a size query,
// then a buffer of that size, then one a character short), never writes past
// the buffer it was given, and holds no zero before its end; a plain ASCII
// text without "=?" comes back unchanged; the detection answers whether a
// "?=" begins after the first "=?".
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvmime/qvmime.h"

using qvmime_fuzz::Require;

namespace {

constexpr size_t kMaxInput = 1 << 16;

bool PlainAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return -1;
    // The exports read NUL-terminated texts.
    const std::string text = std::string(reinterpret_cast<const char*>(data), size).c_str();

    const size_t open = text.find("=?");
    const size_t close = text.find("?=");
    const bool holdsWord = open != std::string::npos && close != std::string::npos && close > open;
    QVMIMESetLastError(0);
    const QVMIME_BOOL contains = QVMIMEContainsEncodedWords(text.c_str());
    Require(contains == (holdsWord ? 1 : 0), "detection answers whether a word may be held", text);
    Require(QVMIMEGetLastError() == (holdsWord ? 0u : QVMIME_ERROR_INVALID_PARAMETER),
            "detection sets 87 exactly when it finds nothing", text);

    QVMIME_U32 required = 0;
    if (!QVMIMEDecodeEncodedWords(text.c_str(), nullptr, &required)) {
        Require(QVMIMEGetLastError() == QVMIME_ERROR_INVALID_PARAMETER, "an empty result fails with 87", text);
        return 0;
    }
    Require(required > 1, "a non-empty result asks for its characters and a NUL", text);
    std::vector<QVMIME_WCHAR> out(required);
    QVMIME_U32 length = required;
    Require(QVMIMEDecodeEncodedWords(text.c_str(), out.data(), &length) == 1 && length == required,
            "a buffer of the size asked for takes the text", text);
    Require(out[required - 1] == 0, "the text ends with a NUL", text);
    for (QVMIME_U32 i = 0; i + 1 < required; ++i) Require(out[i] != 0, "no NUL inside the text", text);
    if (open == std::string::npos && PlainAscii(text)) {
        std::string back;
        for (QVMIME_U32 i = 0; i + 1 < required; ++i) back += static_cast<char>(out[i]);
        Require(back == text, "a text without words comes back unchanged", text, back);
    }

    std::vector<QVMIME_WCHAR> shorter(required - 1);
    length = required - 1;
    Require(QVMIMEDecodeEncodedWords(text.c_str(), shorter.data(), &length) == 0 &&
                QVMIMEGetLastError() == QVMIME_ERROR_MORE_DATA && length == required - 1,
            "a buffer a character short fails with 234", text);
    Require(shorter[required - 2] == 0, "a truncated copy ends with a NUL", text);
    for (QVMIME_U32 i = 0; i + 2 < required; ++i) {
        Require(shorter[i] == out[i], "a truncated copy is the start of the text", text);
    }
    return 0;
}
