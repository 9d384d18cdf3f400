/*
 * Converts header texts, parameters and text bodies to and from UTF-8 by passing them to the
 * library. Most functions go through ReadOutText and so return an empty string on failure;
 * EncodeHeaderWords makes its two calls itself because its caller needs the error code.
 * HeaderTextForMessage decides which piece of a header is encoded and falls back to the text it
 * was given.
 */
#include "header_words.h"

#include "entity_fields.h"
#include "qvmime/qvmime_util.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

// Room left on the first line for the field name ("Subject: ").
constexpr uint32_t kFieldNameAllowance = 10;

}  // namespace

std::string DecodeHeaderText(std::string_view text) {
    // The copy supplies the terminating null; a null character inside the text would end it early.
    std::string given(text);
    return ReadOutText([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilDecodeHeaderText(given.c_str(), out, length);
    });
}

std::string DecodedParameter(QVMIME_HANDLE entity, const std::string& field, const std::string& parameter) {
    return ReadOutText([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilGetParameterText(entity, field.c_str(), parameter.c_str(), out, length);
    });
}

std::string TextBodyToUtf8(const std::string& bytes, const std::string& charset) {
    return ReadOutText([&](char* out, QVMIME_U32* length) {
        // The body goes in with its size and not as a null-terminated string, so the zero bytes of
        // UTF-16 text do not cut it short.
        return QVMIMEUtilConvertTextToUtf8(charset.c_str(), bytes.data(), static_cast<QVMIME_U32>(bytes.size()), out,
                                           length);
    });
}

std::string NameOfPart(QVMIME_HANDLE entity) {
    return ReadOutText([&](char* out, QVMIME_U32* length) { return QVMIMEUtilGetFileName(entity, out, length); });
}

// The first call asks for the size and the second for the text. When either fails, its code is
// returned and *out keeps its old value.
uint32_t EncodeHeaderWords(const std::string& text, const std::string& charset, bool useQ, std::string* out) {
    QVMIME_U32 encoding = useQ ? QVMIME_ENCODING_Q : QVMIME_ENCODING_B;
    QVMIME_U32 length = 0;
    if (!QVMIMEUtilEncodeHeaderText(text.c_str(), charset.c_str(), encoding, QVMIMEUTIL_WORDS_ONLY, 0, nullptr,
                                    &length)) {
        return QVMIMEGetLastError();
    }
    // The spare zeroed character keeps the buffer terminated for the assignment below, whether or
    // not the length counts the terminator.
    std::vector<char> buffer(length + 1u, '\0');
    if (!QVMIMEUtilEncodeHeaderText(text.c_str(), charset.c_str(), encoding, QVMIMEUTIL_WORDS_ONLY, 0,
                                    buffer.data(), &length)) {
        return QVMIMEGetLastError();
    }
    *out = buffer.data();
    return 0;
}

std::string HeaderTextForMessage(std::string_view text, bool isAddress) {
    std::string_view display = text;
    std::string_view address;
    if (isAddress) {
        // The last "<" starts the address, so one inside the display name stays part of the name.
        size_t open = text.rfind('<');
        if (open == std::string_view::npos) {
            // A bare address (an internationalised mailbox) is not a phrase.
            if (text.find('@') != std::string_view::npos) return std::string(text);
        } else {
            display = TrimSpace(text.substr(0, open));
            address = text.substr(open);
            // A plain name leaves the whole text untouched, quotes included. One containing "=?"
            // is encoded even if it is ASCII, as a reader could take it for an encoded word.
            if (IsPrintableAscii(display) && display.find("=?") == std::string_view::npos) {
                return std::string(text);
            }
            // The quotes are only syntax, and inside encoded words they would show up as part of
            // the name. The size test keeps a lone quote from being taken for both ends.
            if (display.size() >= 2 && display.front() == '"' && display.back() == '"') {
                display = display.substr(1, display.size() - 2);
            }
        }
    }
    // A display name goes whole into words: its commas and dots could not
    // stand plain in an address.
    std::string given(display);
    // An address is present only when a "<" was found, so "Jörg <a@b>" has "Jörg" turned into
    // words and " <a@b>" put back after them, while a subject is encoded without the flag.
    QVMIME_U32 flags = address.empty() ? 0u : QVMIMEUTIL_WORDS_ONLY;
    std::string encoded = ReadOutText([&](char* out, QVMIME_U32* length) {
        return QVMIMEUtilEncodeHeaderText(given.c_str(), "utf-8", QVMIME_ENCODING_B, flags, kFieldNameAllowance, out,
                                          length);
    });
    // Nothing came back, so the caller gets its own text and not an empty header.
    if (encoded.empty()) return std::string(text);
    if (!address.empty()) encoded.append(" ").append(address);
    return encoded;
}

}  // namespace qvmime::tool
