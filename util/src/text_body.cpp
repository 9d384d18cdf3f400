#include "text_body.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "charset_converter.h"
#include "entity_reader.h"
#include "parameter_decoder.h"
#include "qvmime/qvmime_util.h"
#include "utf8_text.h"

namespace qvmime::util {
namespace {

// Room for a part file's path, as QVMIMEGetPartToFile fills it.
constexpr size_t kPathRoom = 260;
constexpr size_t kReadPieceSize = 64 * 1024;
constexpr const char* kDefaultCharset = "us-ascii";
constexpr const char* kEightBitFallback = "windows-1252";

// A code of a failed body query: the kinds that hold no text become
// MIMEUTIL_E_NOT_TEXT.
uint32_t BodyQueryCode(uint32_t code) {
    if (code == MIMELIB_E_PART_IS_MULTIPART || code == MIMELIB_E_PART_IS_STREAM || code == MIMELIB_E_NO_CONTENT) {
        return MIMEUTIL_E_NOT_TEXT;
    }
    return code;
}

uint32_t PartFilePath(QVMIME_HANDLE entity, std::string* path) {
    char buffer[kPathRoom] = {0};
    if (!QVMIMEGetPartToFile(entity, buffer)) return BodyQueryCode(QVMIMEGetLastError());
    *path = buffer;
    return 0;
}

// The file of a part, opened by the path the library gives (in the ANSI
// code page on Windows, as the library made it).
class PartFile {
public:
    explicit PartFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~PartFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

// Hands every piece of a part's file to take (which may stop the reading by
// returning a code).
template <typename Take>
uint32_t ReadPartFile(QVMIME_HANDLE entity, Take take) {
    std::string path;
    uint32_t code = PartFilePath(entity, &path);
    if (code != 0) return code;
    PartFile file(path);
    if (file.get() == nullptr) return QVMIME_ERROR_FILE_NOT_FOUND;
    std::vector<char> piece(kReadPieceSize);
    for (;;) {
        size_t count = std::fread(piece.data(), 1, piece.size(), file.get());
        code = take(piece.data(), count);
        if (code != 0) return code;
        if (count < piece.size()) break;
    }
    return std::ferror(file.get()) ? QVMIME_ERROR_OPEN_FAILED : 0;
}

}  // namespace

uint32_t ReadDecodedBody(QVMIME_HANDLE entity, std::string* bytes) {
    QVMIME_U32 length = 0;
    if (QVMIMEGetPartToBuffer(entity, nullptr, &length)) {
        std::string body(length, '\0');
        if (length > 0 && !QVMIMEGetPartToBuffer(entity, body.data(), &length)) {
            return BodyQueryCode(QVMIMEGetLastError());
        }
        body.resize(length);
        *bytes = std::move(body);
        return 0;
    }
    uint32_t code = QVMIMEGetLastError();
    if (code != MIMELIB_E_PART_IS_FILE) return BodyQueryCode(code);
    std::string body;
    code = ReadPartFile(entity, [&](const char* data, size_t count) -> uint32_t {
        body.append(data, count);
        return 0;
    });
    if (code == 0) *bytes = std::move(body);
    return code;
}

uint32_t DecodedBodySize(QVMIME_HANDLE entity, uint32_t* size) {
    QVMIME_U32 length = 0;
    if (QVMIMEGetPartToBuffer(entity, nullptr, &length)) {
        *size = length;
        return 0;
    }
    uint32_t code = QVMIMEGetLastError();
    if (code != MIMELIB_E_PART_IS_FILE) return BodyQueryCode(code);
    // Counted by reading: a 32-bit long cannot tell the size of a large
    // file on every build.
    uint64_t total = 0;
    code = ReadPartFile(entity, [&](const char*, size_t count) -> uint32_t {
        total += count;
        return total > UINT32_MAX ? QVMIME_ERROR_MORE_DATA : 0;
    });
    if (code == 0) *size = static_cast<uint32_t>(total);
    return code;
}

uint32_t ReadTextBody(QVMIME_HANDLE entity, std::string* text) {
    std::string bytes;
    uint32_t code = ReadDecodedBody(entity, &bytes);
    if (code != 0) return code;
    std::optional<std::vector<Parameter>> parameters;
    code = ReadFieldParameters(entity, "Content-Type", "charset", &parameters);
    if (code != 0) return code;
    std::string charset;
    if (parameters) {
        std::optional<std::string> declared = DecodeParameter(*parameters, "charset", std::string_view());
        if (declared) charset = *declared;
    }
    *text = TextToUtf8(bytes, charset);
    return 0;
}

std::string TextToUtf8(std::string_view bytes, std::string_view charset) {
    charset = TrimSpace(charset);
    if (charset.empty()) charset = kDefaultCharset;
    bool asciiOnly = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) asciiOnly = false;
    }
    if (IsAsciiName(charset)) {
        // US-ASCII text with 8-bit bytes: labelled wrongly, so guessed.
        return asciiOnly ? std::string(bytes) : EightBitToUtf8(bytes, kEightBitFallback);
    }
    std::string text;
    if (CharsetToUtf8(bytes, charset, &text) != 0) text = EightBitToUtf8(bytes, kEightBitFallback);
    return text;
}

std::string CanonicalLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace qvmime::util
