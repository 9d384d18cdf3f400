#include "headers/media_type.h"

#include <cstddef>

namespace qvmime {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text begins with prefix, without regard to ASCII case; the length
// of the prefix in *matched.
bool StartsWithNoCase(const char* text, const char* prefix, size_t* matched) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
    }
    *matched = i;
    return true;
}

}  // namespace

bool HasMediaType(const char* value, const char* type) {
    size_t matched = 0;
    return value != nullptr && type != nullptr && StartsWithNoCase(value, type, &matched) && value[matched] == '/';
}

bool MediaNameIs(const char* name, const char* expected) {
    size_t matched = 0;
    return name != nullptr && expected != nullptr && StartsWithNoCase(name, expected, &matched) &&
           name[matched] == '\0';
}

}  // namespace qvmime
