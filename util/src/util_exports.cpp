// The doors of qvmimeutil64: check the arguments, call one operation, turn
// its result into the interface's convention.
#include <optional>
#include <string>

#include "charset_converter.h"
#include "entity_queries.h"
#include "entity_reader.h"
#include "error_texts.h"
#include "file_name_sanitizer.h"
#include "file_name_writer.h"
#include "header_text_decoder.h"
#include "header_text_encoder.h"
#include "out_text.h"
#include "parameter_decoder.h"
#include "qvmime/qvmime_util.h"
#include "text_body.h"
#include "utf8_text.h"

using namespace qvmime::util;

namespace {

constexpr uint32_t kInvalidParameter = QVMIME_ERROR_INVALID_PARAMETER;

// Last step of the W exports: the work is done in UTF-8 and widened just before the copy, so both
// forms of an export give the same text. A malformed byte becomes U+FFFD here, so widening has no
// failure to report.
std::u16string Wide(const std::string& text) { return Utf8ToUtf16(text); }

// Shared by both file name exports. Three outcomes are kept apart: a failed read passes its code
// on, an absent name gets a code of its own, and a name that was found is moved into *name. *name
// is left alone unless the result is 0.
uint32_t FileNameOf(QVMIME_HANDLE entity, std::string* name) {
    std::optional<std::string> found;
    uint32_t code = ReadFileName(entity, &found);
    if (code != 0) return code;
    // Absent is not the same as empty: a name that is present with no characters passes this test
    // and is returned with code 0.
    if (!found) return MIMEUTIL_E_NO_FILE_NAME;
    *name = std::move(*found);
    return 0;
}

// Checks field for both itself and its caller, which passes the pointer on untested. The raw field
// text is read first and decoded as a whole, and *text is assigned only on success.
uint32_t DecodedHeaderOf(QVMIME_HANDLE entity, const char* field, std::string* text) {
    if (field == nullptr) return kInvalidParameter;
    std::optional<std::string> whole;
    uint32_t code = ReadFieldText(entity, field, &whole);
    if (code != 0) return code;
    if (!whole) return MIMELIB_E_NO_HEADER;
    *text = DecodeHeaderText(*whole);
    return 0;
}

// Both names are checked before the entity is read. The field is then read as a parameter list,
// from which DecodeParameter builds the single value asked for.
uint32_t ParameterTextOf(QVMIME_HANDLE entity, const char* field, const char* parameter, std::string* text) {
    if (field == nullptr || parameter == nullptr) return kInvalidParameter;
    std::optional<std::vector<Parameter>> parameters;
    uint32_t code = ReadFieldParameters(entity, field, parameter, &parameters);
    if (code != 0) return code;
    // A missing field and a missing parameter give different codes, so a caller can tell whether
    // the entity lacks the header or the header merely lacks this parameter.
    if (!parameters) return MIMELIB_E_NO_HEADER;
    std::optional<std::string> value = DecodeParameter(*parameters, parameter, std::string_view());
    if (!value) return MIMELIB_E_NO_PARAM;
    *text = std::move(*value);
    return 0;
}

// Maps the interface's number to the internal choice. An unknown number leaves *out unwritten, so
// a caller must test the returned code before it uses the choice.
uint32_t EncodingOf(QVMIME_U32 encoding, WordEncoding* out) {
    switch (encoding) {
    case QVMIME_ENCODING_B: *out = WordEncoding::kB; return 0;
    case QVMIME_ENCODING_Q: *out = WordEncoding::kQ; return 0;
    case QVMIMEUTIL_ENCODING_SHORTER: *out = WordEncoding::kShorter; return 0;
    default: return kInvalidParameter;
    }
}

// Null data is accepted when dataLength is 0 and stands for empty input; null data with a length
// above 0 is refused before a view is built on it.
uint32_t ConvertedToUtf8(const char* charset, const void* data, QVMIME_U32 dataLength, std::string* text) {
    if (charset == nullptr || (data == nullptr && dataLength > 0)) return kInvalidParameter;
    // The extent comes from dataLength and not from a terminator, so zero bytes remain part of the
    // input. In UTF-16LE, for example, "A" is the two bytes 41 00, and both are passed on.
    std::string_view bytes(static_cast<const char*>(data), data == nullptr ? 0 : dataLength);
    return CharsetToUtf8(bytes, charset, text);
}

// Common end of the two ConvertFrom exports; the UTF-16 one turns its input into UTF-8 first. The
// result is bytes of the target charset, hence the void pointer that is cast for the copy.
uint32_t ConvertedFromUtf8(const char* charset, const std::string& text, void* out, QVMIME_U32* length) {
    if (charset == nullptr) return kInvalidParameter;
    // Checked before the conversion so that malformed input is reported with its own code, apart
    // from the codes Utf8ToCharset returns.
    if (!IsValidUtf8(text)) return MIMEUTIL_E_INVALID_TEXT;
    std::string bytes;
    uint32_t code = Utf8ToCharset(text, charset, &bytes);
    return code != 0 ? code : CopyOutText(bytes, static_cast<char*>(out), length);
}

// Counts code units up to the terminating zero, not characters: U+1F600 is a surrogate pair and
// counts 2. The text must be non-null and end in a zero unit, so callers test for null first.
size_t Utf16Length(const QVMIME_WCHAR* text) {
    size_t count = 0;
    while (text[count] != 0) ++count;
    return count;
}

}  // namespace

extern "C" {

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetFileName(QVMIME_HANDLE entity, char* name, QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        uint32_t code = FileNameOf(entity, &text);
        return code != 0 ? code : CopyOutText(text, name, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetFileNameW(QVMIME_HANDLE entity, QVMIME_WCHAR* name, QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        uint32_t code = FileNameOf(entity, &text);
        return code != 0 ? code : CopyOutText(Wide(text), name, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilSanitizeFileName(const char* name, char* safe, QVMIME_U32* length) {
    // The stated return type gives the lambda one result type, whatever types the returned
    // constants have; deduction would require them all to match.
    return RunExport([&]() -> uint32_t {
        // length is tested before the name is processed, so a call without it gets the invalid
        // parameter code even when the name would have left nothing usable.
        if (name == nullptr || length == nullptr) return kInvalidParameter;
        std::string text = SanitizeFileName(name);
        // An empty result is turned into an error, so a caller that gets success has at least one
        // character to use as a name.
        if (text.empty()) return MIMEUTIL_E_NO_SAFE_NAME;
        return CopyOutText(text, safe, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilSanitizeFileNameW(const QVMIME_WCHAR* name, QVMIME_WCHAR* safe, QVMIME_U32* length) {
    return RunExport([&]() -> uint32_t {
        if (name == nullptr || length == nullptr) return kInvalidParameter;
        std::u16string units(name, name + Utf16Length(name));
        std::string utf8;
        // Not strict: an unpaired surrogate becomes U+FFFD and the name is still processed, which
        // is why the return value is not tested. QVMIMEUtilConvertFromUtf16 makes the opposite
        // choice.
        Utf16ToUtf8(units.data(), units.size(), false, &utf8);
        std::string text = SanitizeFileName(utf8);
        if (text.empty()) return MIMEUTIL_E_NO_SAFE_NAME;
        return CopyOutText(Wide(text), safe, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilSetFileName(QVMIME_HANDLE entity, const char* name) {
    return RunExport([&]() -> uint32_t {
        // An empty name is refused like a null one, so this call cannot be used to clear a name.
        if (name == nullptr || *name == '\0') return kInvalidParameter;
        // The text is checked before WriteFileName gets the entity, so malformed UTF-8 is turned
        // away with the entity unchanged.
        if (!IsValidUtf8(name)) return MIMEUTIL_E_INVALID_TEXT;
        return WriteFileName(entity, name);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilDecodeHeaderText(const char* text, char* out, QVMIME_U32* length) {
    return RunExport([&]() -> uint32_t {
        if (text == nullptr) return kInvalidParameter;
        // DecodeHeaderText returns a text and no code, so past the null test the only code to pass
        // on is that of the copy.
        return CopyOutText(DecodeHeaderText(text), out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilDecodeHeaderTextW(const char* text, QVMIME_WCHAR* out, QVMIME_U32* length) {
    return RunExport([&]() -> uint32_t {
        if (text == nullptr) return kInvalidParameter;
        return CopyOutText(Wide(DecodeHeaderText(text)), out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetHeaderText(QVMIME_HANDLE entity, const char* field, char* out,
                                                QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        // A null field is caught inside DecodedHeaderOf, so it needs no test here.
        uint32_t code = DecodedHeaderOf(entity, field, &text);
        return code != 0 ? code : CopyOutText(text, out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetParameterText(QVMIME_HANDLE entity, const char* field, const char* parameter,
                                                   char* out, QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        uint32_t code = ParameterTextOf(entity, field, parameter, &text);
        return code != 0 ? code : CopyOutText(text, out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilEncodeHeaderText(const char* text, const char* charset, QVMIME_U32 encoding,
                                                   QVMIME_U32 flags, QVMIME_U32 usedOnFirstLine, char* out, QVMIME_U32* length) {
    return RunExport([&]() -> uint32_t {
        WordEncoding chosen;
        // EncodingOf fills chosen as a side effect of this test. If an earlier operand fails it is
        // not called and chosen stays uninitialized, which does no harm because that path returns
        // at once. Flag bits other than QVMIMEUTIL_WORDS_ONLY are refused, not ignored.
        if (text == nullptr || length == nullptr || EncodingOf(encoding, &chosen) != 0 ||
            (flags & ~QVMIMEUTIL_WORDS_ONLY) != 0) {
            return kInvalidParameter;
        }
        // A null charset selects UTF-8. The default is filled in before the name check, so both
        // cases take the same path.
        std::string name = charset == nullptr ? "utf-8" : charset;
        if (!IsCharsetName(name)) return kInvalidParameter;
        std::string value;
        bool wordsOnly = (flags & QVMIMEUTIL_WORDS_ONLY) != 0;
        // usedOnFirstLine matters only when the words-only flag is clear; with the flag set
        // everything goes on one line and the argument is ignored without an error.
        uint32_t code = wordsOnly ? EncodeWordsOnOneLine(text, name, chosen, &value)
                                  : EncodeHeaderText(text, name, chosen, usedOnFirstLine, &value);
        return code != 0 ? code : CopyOutText(value, out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilSetHeaderText(QVMIME_HANDLE entity, const char* field, const char* text) {
    return RunExport([&]() -> uint32_t {
        if (field == nullptr || text == nullptr) return kInvalidParameter;
        std::string value;
        // The field's name, ":" and a space precede the value.
        size_t used = std::string_view(field).size() + 2;
        // used tells the encoder how much of the first line is taken: for "Subject" it is 7 + 2 =
        // 9. Address fields take the list encoder; other fields are encoded as UTF-8 with the
        // shorter of the two word encodings.
        uint32_t code = IsAddressField(field) ? EncodeAddressList(text, used, &value)
                                              : EncodeHeaderText(text, "utf-8", WordEncoding::kShorter, used, &value);
        if (code != 0) return code;
        // Reached only with a fully encoded value, so an encoding failure leaves the header as it
        // was. The error code is fetched straight after the failed call, with no other library
        // call in between.
        return QVMIMESetContentHeader(entity, field, value.c_str()) ? 0 : QVMIMEGetLastError();
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertToUtf8(const char* charset, const void* data, QVMIME_U32 dataLength,
                                                char* out, QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        // Null charset and null data are judged in ConvertedToUtf8, so the UTF-8 and UTF-16
        // exports accept and refuse the same input.
        uint32_t code = ConvertedToUtf8(charset, data, dataLength, &text);
        return code != 0 ? code : CopyOutText(text, out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertToUtf16(const char* charset, const void* data, QVMIME_U32 dataLength,
                                                 QVMIME_WCHAR* out, QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        uint32_t code = ConvertedToUtf8(charset, data, dataLength, &text);
        return code != 0 ? code : CopyOutText(Wide(text), out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertFromUtf8(const char* charset, const char* text, void* out,
                                                  QVMIME_U32* length) {
    return RunExport([&]() -> uint32_t {
        if (text == nullptr) return kInvalidParameter;
        return ConvertedFromUtf8(charset, text, out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertFromUtf16(const char* charset, const QVMIME_WCHAR* text, void* out,
                                                   QVMIME_U32* length) {
    return RunExport([&]() -> uint32_t {
        if (text == nullptr) return kInvalidParameter;
        std::u16string units(text, text + Utf16Length(text));
        std::string utf8;
        // Strict, since the caller wants an exact conversion: a lone surrogate such as D800 with
        // no low half after it ends the call with an error and is not replaced by U+FFFD.
        if (!Utf16ToUtf8(units.data(), units.size(), true, &utf8)) return MIMEUTIL_E_INVALID_TEXT;
        return ConvertedFromUtf8(charset, utf8, out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetTextBody(QVMIME_HANDLE entity, char* out, QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        uint32_t code = ReadTextBody(entity, &text);
        return code != 0 ? code : CopyOutText(text, out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetTextBodyW(QVMIME_HANDLE entity, QVMIME_WCHAR* out, QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        uint32_t code = ReadTextBody(entity, &text);
        // Takes the same ReadTextBody result as the narrow export and differs only in widening it.
        return code != 0 ? code : CopyOutText(Wide(text), out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilConvertTextToUtf8(const char* charset, const void* data, QVMIME_U32 dataLength,
                                                    char* out, QVMIME_U32* length) {
    return RunExport([&]() -> uint32_t {
        if (data == nullptr && dataLength > 0) return kInvalidParameter;
        std::string_view bytes(static_cast<const char*>(data), data == nullptr ? 0 : dataLength);
        // Unlike the ConvertTo exports, this one accepts a null charset. TextToUtf8 returns the
        // text itself and no code, so a conversion problem is not reported separately.
        return CopyOutText(TextToUtf8(bytes, charset == nullptr ? "" : charset), out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilCanonicalizeText(const void* data, QVMIME_U32 dataLength, void* out,
                                                   QVMIME_U32* length) {
    return RunExport([&]() -> uint32_t {
        if (data == nullptr && dataLength > 0) return kInvalidParameter;
        std::string_view text(static_cast<const char*>(data), data == nullptr ? 0 : dataLength);
        // Input and output are counted bytes, so the text needs no terminator and may contain zero
        // bytes; null data of length 0 is treated as empty text.
        return CopyOutText(CanonicalLineEnds(text), static_cast<char*>(out), length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilIsMultipart(QVMIME_HANDLE entity, QVMIME_U32* isMultipart) {
    return RunExport([&]() -> uint32_t {
        if (isMultipart == nullptr) return kInvalidParameter;
        bool multipart = false;
        uint32_t code = IsMultipart(entity, &multipart);
        // Written only on success, as exactly 1 or 0; after a failure the caller's variable keeps
        // its old value.
        if (code == 0) *isMultipart = multipart ? 1u : 0u;
        return code;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetMediaType(QVMIME_HANDLE entity, char* type, QVMIME_U32* typeLength,
                                               char* subtype, QVMIME_U32* subtypeLength) {
    return RunExport([&]() -> uint32_t {
        // Either half may be skipped by passing a null length for it, but a call that asks for
        // neither is refused.
        if (typeLength == nullptr && subtypeLength == nullptr) return kInvalidParameter;
        std::string major, minor;
        uint32_t code = ReadMediaType(entity, &major, &minor);
        // Both halves come from the one read above. code is carried through the two steps, so a
        // failed type copy skips the subtype and becomes the result.
        if (code == 0 && typeLength != nullptr) code = CopyOutText(major, type, typeLength);
        if (code == 0 && subtypeLength != nullptr) code = CopyOutText(minor, subtype, subtypeLength);
        return code;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetDisposition(QVMIME_HANDLE entity, char* out, QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        uint32_t code = ReadDisposition(entity, &text);
        return code != 0 ? code : CopyOutText(text, out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetContentId(QVMIME_HANDLE entity, char* out, QVMIME_U32* length) {
    return RunExport([&] {
        std::string text;
        uint32_t code = ReadContentId(entity, &text);
        return code != 0 ? code : CopyOutText(text, out, length);
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetDecodedSize(QVMIME_HANDLE entity, QVMIME_U32* size) {
    return RunExport([&]() -> uint32_t {
        if (size == nullptr) return kInvalidParameter;
        // The size is collected in a local and handed over only on success, so a failure partway
        // cannot leave a partial total in *size.
        uint32_t total = 0;
        uint32_t code = DecodedBodySize(entity, &total);
        if (code == 0) *size = total;
        return code;
    });
}

QVMIME_BOOL QVMIME_CALL QVMIMEUtilGetErrorText(QVMIME_U32 code, char* out, QVMIME_U32* length) {
    // code is input here, not a result: the text for a failure code is fetched by a call that
    // itself succeeds if the copy does.
    return RunExport([&] { return CopyOutText(ErrorText(code), out, length); });
}

}  // extern "C"
