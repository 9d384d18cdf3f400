// Helpers shared by the header tests: a stream that collects what is
// written, and a text form of a parsed header list to compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "headers/mime_headers.h"
#include "sinks/output_stream.h"

namespace qvmime::testing {

// Collects every write; fails with failCode from the write numbered failAt
// (0-based) on, when failAt is set.
class StringStream : public MIMELibOutputStream {
public:
    uint32_t Close() override { return 1; }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        if (writes >= failAt) return failCode;
        ++writes;
        if (end != 0) endFlags++;
        if (length != 0) text.append(reinterpret_cast<const char*>(data), length);
        return 0;
    }
    std::string text;
    uint32_t writes = 0;
    uint32_t endFlags = 0;
    uint32_t failAt = UINT32_MAX;
    uint32_t failCode = 0;
};

inline std::string Shown(const char* text) { return text != nullptr ? std::string(text) : std::string("<null>"); }

// One line per field: "name|value", then per parameter " ;name=value" and
// "{charset'language}" when either is set. The line of a field being parsed
// (not on the list) is not shown.
inline std::string Describe(MIMEHeaders& headers) {
    std::string out;
    for (uint32_t i = 0; i < headers.count(); ++i) {
        MIMEField* field = headers.GetAt(i);
        out += Shown(field->GetName()) + "|" + Shown(field->GetValue());
        for (uint32_t p = 0; p < field->parameters().count(); ++p) {
            MIMEParameter* parameter = field->parameters().GetAt(p);
            out += " ;" + Shown(parameter->GetName()) + "=" + Shown(parameter->GetValue());
            if (parameter->GetCharset() != nullptr || parameter->GetLanguage() != nullptr)
                out += "{" + Shown(parameter->GetCharset()) + "'" + Shown(parameter->GetLanguage()) + "}";
        }
        out += "\n";
    }
    return out;
}

// The outcome of feeding a block: the fields, the sum of the results and
// whether the block completed.
struct Fed {
    std::string fields;
    uint32_t counted = 0;
    uint32_t passed = 0;  // the sum of lastPassed
    bool complete = false;
    bool operator==(const Fed&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Fed& fed) {
    return os << "complete=" << fed.complete << " counted=" << fed.counted << " passed=" << fed.passed << "\n"
              << fed.fields;
}

// Feeds text in pieces ending at the given cut positions (ascending), and
// stops feeding once the block is complete.
inline Fed FeedCut(const std::string& text, const std::vector<size_t>& cuts) {
    MIMEHeaders headers;
    MIMEHeaders::Reading reading;
    Fed fed;
    size_t start = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(text.size());
    for (size_t end : ends) {
        if (reading.complete()) break;
        fed.counted += headers.Parse(reading, reinterpret_cast<const uint8_t*>(text.data()) + start,
                                     static_cast<uint32_t>(end - start), 0);
        fed.passed += reading.lastPassed();
        start = end;
    }
    fed.fields = Describe(headers);
    fed.complete = reading.complete();
    return fed;
}

inline Fed FeedWhole(const std::string& text) { return FeedCut(text, {}); }

inline Fed FeedBytewise(const std::string& text) {
    std::vector<size_t> cuts;
    for (size_t i = 1; i < text.size(); ++i) cuts.push_back(i);
    return FeedCut(text, cuts);
}

}  // namespace qvmime::testing
