#include "file_name_writer.h"

#include <optional>
#include <string>
#include <vector>

#include "entity_reader.h"
#include "header_text_encoder.h"
#include "utf8_text.h"
#include "word_codecs.h"

namespace qvmime::util {
namespace {

// The longest section of a percent-encoded name, so that each section line
// ("\tfilename*12*=", the section and ";") stays within 76 characters; the
// first one also holds "utf-8''".
constexpr size_t kMaxSectionLength = 60;
constexpr size_t kMaxFirstSectionLength = kMaxSectionLength - 7;
constexpr const char* kDefaultDisposition = "attachment";
constexpr const char* kDefaultContentType = "application/octet-stream";
constexpr const char* kNameCharset = "utf-8";

// Whether a name can stand in a plain (quoted) parameter and read back
// unchanged: printable ASCII without quote, backslash or semicolon, no
// "=?" (it would read as an encoded word), no "%" (readers of sections
// might take it for an escape) and no space at either end.
bool IsPlainParameterValue(std::string_view name) {
    return IsPrintableAscii(name) && name.find_first_of("\"\\;%") == std::string_view::npos &&
           name.find("=?") == std::string_view::npos && name.front() != ' ' && name.back() != ' ';
}

// The percent form of a name cut between characters into sections.
std::vector<std::string> PercentSections(std::string_view name) {
    std::vector<std::string> sections(1);
    size_t position = 0;
    while (position < name.size()) {
        size_t next = position;
        NextCodePoint(name, &next);
        std::string encoded = PercentEncode(name.substr(position, next - position));
        size_t limit = sections.size() == 1 ? kMaxFirstSectionLength : kMaxSectionLength;
        if (!sections.back().empty() && sections.back().size() + encoded.size() > limit) {
            sections.emplace_back();
        }
        sections.back() += encoded;
        position = next;
    }
    return sections;
}

uint32_t EnsureField(QVMIME_HANDLE entity, const char* field, const char* defaultValue) {
    std::optional<std::string> value;
    uint32_t code = ReadFieldValue(entity, field, &value);
    if (code != 0 || value) return code;
    return QVMIMESetContentHeader(entity, field, defaultValue) ? 0 : QVMIMEGetLastError();
}

uint32_t SetParameter(QVMIME_HANDLE entity, const char* field, const std::string& name, const std::string& value,
                      const char* charset) {
    bool done = charset == nullptr
                    ? QVMIMESetContentHeaderParam(entity, field, name.c_str(), value.c_str())
                    : QVMIMESetContentHeaderParamEx(entity, field, name.c_str(), value.c_str(), charset, "");
    return done ? 0 : QVMIMEGetLastError();
}

}  // namespace

uint32_t WriteFileName(QVMIME_HANDLE entity, std::string_view name) {
    uint32_t code = EnsureField(entity, "Content-Type", kDefaultContentType);
    if (code == 0) code = EnsureField(entity, "Content-Disposition", kDefaultDisposition);
    if (code != 0) return code;
    if (IsPlainParameterValue(name)) {
        std::string plain(name);
        code = SetParameter(entity, "Content-Disposition", "filename", plain, nullptr);
        if (code == 0) code = SetParameter(entity, "Content-Type", "name", plain, nullptr);
        return code;
    }
    std::vector<std::string> sections = PercentSections(name);
    if (sections.size() == 1) {
        code = SetParameter(entity, "Content-Disposition", "filename", sections[0], kNameCharset);
    } else {
        // filename*0*=utf-8''...; filename*1*=...: only the first section
        // carries the character set.
        for (size_t i = 0; i < sections.size() && code == 0; ++i) {
            std::string sectionName = "filename*" + std::to_string(i);
            code = i == 0 ? SetParameter(entity, "Content-Disposition", sectionName, sections[i], kNameCharset)
                          : SetParameter(entity, "Content-Disposition", sectionName + "*", sections[i], nullptr);
        }
    }
    if (code != 0) return code;
    // Older readers look at the Content-Type name, in encoded words.
    std::string joined;
    code = EncodeWordsOnOneLine(name, kNameCharset, WordEncoding::kB, &joined);
    if (code != 0) return code;
    return SetParameter(entity, "Content-Type", "name", joined, nullptr);
}

}  // namespace qvmime::util
