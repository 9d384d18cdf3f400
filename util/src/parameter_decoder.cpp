#include "parameter_decoder.h"

#include <map>

#include "charset_converter.h"
#include "header_text_decoder.h"
#include "utf8_text.h"
#include "word_codecs.h"

namespace qvmime::util {
namespace {

// Section numbers above this are not sections (and cannot be reached
// without every number below them).
constexpr size_t kMaxSectionDigits = 4;

// Extended bytes in their declared character set.
std::string DeclaredBytesToUtf8(const std::string& bytes, const std::string& charset,
                                std::string_view fallbackCharset) {
    std::string out;
    if (!charset.empty() && CharsetToUtf8(bytes, charset, &out) == 0) return out;
    return EightBitToUtf8(bytes, fallbackCharset);
}

struct Section {
    long number = -1;       // -1: not a section of the name
    bool extended = false;  // written "name*N*": percent escapes to undo
};

// The section of "name*N" or "name*N*".
Section SectionOf(const std::string& parameterName, std::string_view name) {
    if (parameterName.size() < name.size() + 2 || parameterName[name.size()] != '*') return {};
    if (!EqualsIgnoringCase(std::string_view(parameterName).substr(0, name.size()), name)) return {};
    std::string_view digits = std::string_view(parameterName).substr(name.size() + 1);
    Section section;
    if (!digits.empty() && digits.back() == '*') {
        section.extended = true;
        digits.remove_suffix(1);
    }
    if (digits.empty() || digits.size() > kMaxSectionDigits) return {};
    long number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return {};
        number = number * 10 + (c - '0');
    }
    section.number = number;
    return section;
}

}  // namespace

std::optional<std::string> DecodeParameter(const std::vector<Parameter>& parameters, std::string_view name,
                                           std::string_view fallbackCharset) {
    const Parameter* plain = nullptr;
    for (const Parameter& parameter : parameters) {
        if (!EqualsIgnoringCase(parameter.name, name)) continue;
        if (parameter.IsExtended()) {
            return DeclaredBytesToUtf8(PercentDecode(parameter.value), parameter.charset, fallbackCharset);
        }
        if (plain == nullptr) plain = &parameter;
    }

    // The library keeps the number in the name, and the final "*" of a
    // section written in the extended form: "name*1*" has percent escapes
    // to undo, "name*1" is taken as it stands.
    std::map<long, std::pair<const Parameter*, bool>> sections;
    for (const Parameter& parameter : parameters) {
        Section section = SectionOf(parameter.name, name);
        if (section.number >= 0) sections.emplace(section.number, std::make_pair(&parameter, section.extended));
    }
    if (!sections.empty() && sections.begin()->first == 0) {
        const Parameter& first = *sections.begin()->second.first;
        bool anyExtended = false;
        std::string joined;
        long expected = 0;
        for (const auto& [number, section] : sections) {
            if (number != expected++) break;
            const auto& [parameter, extended] = section;
            joined += extended ? PercentDecode(parameter->value) : parameter->value;
            anyExtended = anyExtended || extended;
        }
        if (first.IsExtended() || anyExtended) return DeclaredBytesToUtf8(joined, first.charset, fallbackCharset);
        return DecodeHeaderText(joined, fallbackCharset);
    }
    if (plain == nullptr) return std::nullopt;
    return DecodeHeaderText(plain->value, fallbackCharset);
}

uint32_t ReadFileName(QVMIME_HANDLE entity, std::optional<std::string>* name) {
    name->reset();
    // Only the parameters looked at are read: a field may hold millions.
    std::optional<std::vector<Parameter>> typeParameters;
    uint32_t code = ReadFieldParameters(entity, "Content-Type", "charset", &typeParameters);
    if (code != 0) return code;
    std::string charset;
    if (typeParameters) {
        std::optional<std::string> declared = DecodeParameter(*typeParameters, "charset", std::string_view());
        if (declared) charset = std::string(TrimSpace(*declared));
    }
    std::optional<std::vector<Parameter>> dispositionParameters;
    code = ReadFieldParameters(entity, "Content-Disposition", "filename", &dispositionParameters);
    if (code != 0) return code;
    if (dispositionParameters) {
        std::optional<std::string> found = DecodeParameter(*dispositionParameters, "filename", charset);
        if (found && !found->empty()) {
            *name = std::move(found);
            return 0;
        }
    }
    code = ReadFieldParameters(entity, "Content-Type", "name", &typeParameters);
    if (code != 0) return code;
    if (typeParameters) {
        std::optional<std::string> found = DecodeParameter(*typeParameters, "name", charset);
        if (found && !found->empty()) *name = std::move(found);
    }
    return 0;
}

}  // namespace qvmime::util
