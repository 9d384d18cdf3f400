// The file names that unpack derives from a message: each leaf's name from
// its header fields, made safe by the companion library, must be one safe
// path component, and so must any text made safe directly. A name that
// could climb out of a folder, name a device, hide in control characters or
// carry malformed UTF-8 breaks the target.
#include <cstdint>
#include <string>

#include "api/api_test_support.h"
#include "fuzz_support.h"
#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"

using namespace qvmime_test;
using qvmime_fuzz::Require;

namespace {

constexpr size_t kMaxInput = 1 << 16;
// Control bytes are not listed here; RequireSafe tests them by range.
constexpr char kReserved[] = "/\\<>:\"|?*";

// Well-formed UTF-8: shortest forms, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t point = lead;
        if (lead < 0x80) {
            extra = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return false;
        }
        // A sequence that runs past the end is refused before its bytes are read: E2 82 alone has
        // i + extra = 2 and size 2.
        if (i + extra >= text.size() + (extra == 0 ? 1 : 0) && extra != 0) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // The length of the sequence decides the smallest value allowed. E0 80 AF yields 0x2F, a
        // slash in overlong form, and fails; ED A0 80 yields the surrogate 0xD800 and fails too.
        if ((extra == 2 && point < 0x800) || (extra == 3 && (point < 0x10000 || point > 0x10FFFF)) ||
            (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Only the text before the first dot counts, without trailing spaces and in any letter case: "con
// .tar.gz" is reduced to "CON" and matches.
bool IsDeviceName(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$") {
        return true;
    }
    // The size test comes first, so stem[3] exists when it is read; "com1.txt" matches, while
    // "COM10" has five characters and does not.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

void RequireSafe(const std::string& name, const std::string& from) {
    // This check stays first because front() and back() below need a non-empty name. The argument
    // from serves only the failure report.
    Require(!name.empty() && name.size() <= QVMIMEUTIL_MAX_SAFE_NAME_BYTES, "a safe name has 1 to the limit's bytes",
            from, name);
    Require(name != "." && name != "..", "a safe name is no folder step", from, name);
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the control-byte
        // test without this cast.
        const auto byte = static_cast<unsigned char>(c);
        Require(byte >= 0x20 && byte != 0x7F, "a safe name holds no control byte", from, name);
        Require(std::string(kReserved).find(c) == std::string::npos,
                "a safe name holds no separator or reserved character", from, name);
    }
    // Windows drops trailing dots and spaces, so such a name could end up as a different one on
    // disk.
    Require(name.back() != '.' && name.back() != ' ', "a safe name ends in neither dot nor space", from, name);
    Require(name.front() != ' ', "a safe name starts with no space", from, name);
    Require(IsWellFormedUtf8(name), "a safe name is well-formed UTF-8", from, name);
    Require(!IsDeviceName(name), "a safe name is no device name", from, name);
}

// made tells a refused text from a result; on refusal the returned string is empty and callers
// skip RequireSafe. The extra byte in the buffer is for the NUL.
std::string Sanitized(const std::string& text, bool* made) {
    char safe[QVMIMEUTIL_MAX_SAFE_NAME_BYTES + 1] = {};
    QVMIME_U32 length = sizeof safe;
    *made = QVMIMEUtilSanitizeFileName(text.c_str(), safe, &length) != 0;
    return *made ? std::string(safe) : std::string();
}

// Asks every entity it visits for a name, multiparts included, first for the size and then for the
// text.
void CheckLeaves(QVMIME_HANDLE entity, int depth) {
    QVMIME_U32 length = 0;
    if (QVMIMEUtilGetFileName(entity, nullptr, &length) && length > 0) {
        std::string name(length, '\0');
        if (QVMIMEUtilGetFileName(entity, name.data(), &length)) {
            // Cuts the string at its first NUL, so that the terminator written into the buffer is
            // not taken for part of the name.
            name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
            bool made = false;
            const std::string safe = Sanitized(name, &made);
            if (made) RequireSafe(safe, name);
        }
    }
    // Bounds the recursion, since the input chooses the nesting: an entity at depth 65 still has
    // its name checked, but its parts are not visited.
    if (depth > 64) return;
    for (QVMIME_U32 i = 0;; ++i) {
        QVMIME_HANDLE part = QVMIMEGetPartEx(entity, i);
        if (part == nullptr) break;
        CheckLeaves(part, depth + 1);
        QVMIMERelease(part);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Returning -1 tells libFuzzer to keep the input out of its corpus.
    if (size > kMaxInput) return -1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The input itself as a name (up to its first NUL).
    bool made = false;
    const std::string direct = Sanitized(text.c_str(), &made);
    if (made) RequireSafe(direct, text.c_str());
    // The input as a message whose parts carry names.
    QVMIME_HANDLE message = DecodeBuffer(text);
    // A text that does not decode is no failure here; the direct check above has already used it.
    if (message != nullptr) {
        CheckLeaves(message, 0);
        QVMIMERelease(message);
    }
    return 0;
}
