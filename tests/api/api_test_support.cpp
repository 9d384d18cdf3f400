/*
 * Backs the interface tests with two kinds of help: pointing the temporary directory at a scratch
 * folder for a while, and turning entities into strings that a test can compare. The string
 * helpers ask an export for the length with a null buffer, then call it again to fill a string of
 * that size. The tree picture is built by recursion over the parts, with header fields first and
 * bodies at the leaves. Failures come back as return values or marker text, so the calling test
 * decides what they mean.
 */
#include "api_test_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace qvmime_test {

namespace {

// Keeps a variable that was not set apart from one set to an empty text, which getenv reports
// differently.
constexpr char kUnset[] = "\x01";

#ifdef _WIN32
const char* const kTemporaryVariables[] = {"TMP", "TEMP"};
void SetVariable(const std::string& name, const std::string& value) {
    // _putenv_s removes a variable when given an empty value.
    _putenv_s(name.c_str(), value == kUnset ? "" : value.c_str());
}
#else
const char* const kTemporaryVariables[] = {"TMPDIR"};
void SetVariable(const std::string& name, const std::string& value) {
    if (value == kUnset) {
        unsetenv(name.c_str());
    } else {
        setenv(name.c_str(), value.c_str(), 1);
    }
}
#endif

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
    for (const char* name : kTemporaryVariables) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old != nullptr ? old : kUnset);
        SetVariable(name, folder_.path().string());
    }
}

TemporaryDirectory::~TemporaryDirectory() {
    // Runs before folder_ is destroyed, so the variables no longer name the scratch folder when it
    // goes.
    for (const auto& [name, value] : saved_) SetVariable(name, value);
}

std::string TemporaryDirectory::Leftovers() const {
    std::string list;
    std::error_code ignored;
    // With the error_code forms a failure yields the end iterator, so the walk ends without
    // throwing and keeps the entries listed so far.
    for (auto it = std::filesystem::recursive_directory_iterator(folder_.path(), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        list += it->path().string() + "\n";
    }
    return list;
}

std::string EncodeToString(QVMIME_HANDLE entity, uint32_t* code) {
    // Cleared first, so that an empty result with code 0 means an encoding of no bytes, not a
    // failure.
    if (code != nullptr) *code = 0;
    QVMIME_U32 length = 0;
    if (!QVMIMEEncodeMessageToBuffer(entity, nullptr, &length)) {
        if (code != nullptr) *code = QVMIMEGetLastError();
        return std::string();
    }
    std::string bytes(length, '\0');
    if (length > 0 && !QVMIMEEncodeMessageToBuffer(entity, bytes.data(), &length)) {
        if (code != nullptr) *code = QVMIMEGetLastError();
        return std::string();
    }
    bytes.resize(length);
    return bytes;
}

std::string PartBody(QVMIME_HANDLE part) {
    QVMIME_U32 length = 0;
    // The marker lets a tree picture go on past a part whose body is not held in memory.
    if (!QVMIMEGetPartToBuffer(part, nullptr, &length)) return "<no buffer content>";
    std::string bytes(length, '\0');
    if (length > 0 && !QVMIMEGetPartToBuffer(part, bytes.data(), &length)) return "<copy failed>";
    bytes.resize(length);
    return bytes;
}

namespace {

std::string HeaderText(QVMIME_HANDLE entity, QVMIME_U32 index) {
    QVMIME_U32 nameLength = 0;
    QVMIME_U32 valueLength = 0;
    if (!QVMIMEGetContentHeader(entity, index, nullptr, &nameLength, nullptr, &valueLength)) {
        return "<header copy failed>";
    }
    std::string name(nameLength + 1, '\0');
    std::string value(valueLength + 1, '\0');
    nameLength = static_cast<QVMIME_U32>(name.size());
    valueLength = static_cast<QVMIME_U32>(value.size());
    QVMIMEGetContentHeader(entity, index, name.data(), &nameLength, value.data(), &valueLength);
    return std::string(name.c_str()) + ": " + value.c_str();
}

void Describe(QVMIME_HANDLE entity, const std::string& indent, std::string& out) {
    QVMIME_U32 headers = 0;
    QVMIMEGetContentHeaderCount(entity, &headers);
    for (QVMIME_U32 i = 0; i < headers; ++i) out += indent + HeaderText(entity, i) + "\n";
    // Getting no part 0 marks a leaf; otherwise this probe's reference must be given back before
    // the loop takes its own.
    QVMIME_HANDLE first = QVMIMEGetPartEx(entity, 0);
    if (first == nullptr) {
        out += indent + "body [" + PartBody(entity) + "]\n";
        return;
    }
    QVMIMERelease(first);
    QVMIME_U32 parts = 0;
    QVMIMEGetPartCount(entity, &parts);
    for (QVMIME_U32 i = 0; i < parts; ++i) {
        Entity part(QVMIMEGetPartEx(entity, i));
        out += indent + "part " + std::to_string(i) + "\n";
        Describe(part, indent + "  ", out);
    }
}

}  // namespace

std::string DescribeTree(QVMIME_HANDLE entity) {
    std::string out;
    Describe(entity, "", out);
    return out;
}

QVMIME_HANDLE DecodeBuffer(const std::string& message) {
    QVMIME_HANDLE entity = QVMIMECreate();
    QVMIMEDecodeMessageToBuffer(entity);
    // On success the reference passes to the caller, who must release it.
    if (!QVMIMEDecodeMessageFromBuffer(entity, message.data(), static_cast<QVMIME_U32>(message.size()))) {
        QVMIMERelease(entity);
        return nullptr;
    }
    return entity;
}

bool AddDeepChain(QVMIME_HANDLE top, uint32_t depth) {
    QVMIME_HANDLE level = top;
    for (uint32_t i = 0; i < depth; ++i) {
        QVMIME_HANDLE part = QVMIMECreate();
        const bool added = part != nullptr && QVMIMEAddPart(level, part);
        QVMIMERelease(part);  // the level holds it
        if (!added) return false;
        // The handle stays valid after the release because the level above holds a reference; with
        // depth 0, top itself gets the text.
        level = part;
    }
    return QVMIMESetContentHeader(level, "Content-Type", "text/plain") && QVMIMEAddPartFromBuffer(level, "deepest", 7);
}

}  // namespace qvmime_test
