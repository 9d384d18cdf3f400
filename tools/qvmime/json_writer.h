// A JSON document written as it is built: objects, arrays, strings (any
// bytes: malformed UTF-8 becomes U+FFFD, so that the output is always valid
// JSON), numbers, booleans and null.
#ifndef QVMIME_TOOLS_QVMIME_JSON_WRITER_H
#define QVMIME_TOOLS_QVMIME_JSON_WRITER_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvmime::tool {

class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of an object.
    void Key(std::string_view name);
    void String(std::string_view text);
    void OptionalString(const std::optional<std::string>& text);
    void Number(uint64_t value);
    void Bool(bool value);
    void Null();

    // The text written so far, taken out.
    std::string Take();

    // A string as a JSON literal with its quotes.
    static std::string Quote(std::string_view text);

private:
    void BeforeValue();

    std::string out_;
    // For each open object or array: whether it has a member yet.
    std::vector<bool> hasMember_;
    bool afterKey_ = false;
};

}  // namespace qvmime::tool

#endif
