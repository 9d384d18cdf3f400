// One message decoded four ways: into memory, into files in the library's
// own folder, to callbacks from one buffer, and to callbacks by pushes whose
// sizes the input chooses. All four must end with one result code, build
// the same tree of header fields and give the same bodies in the same order
// (empty bodies aside: a part whose body never began is opened by none).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "fuzz_support.h"
#include "qvmime/qvmime.h"

using namespace qvmime_test;
using qvmime_fuzz::Require;

namespace {

constexpr size_t kMaxInput = 1 << 16;

enum class Target { kMemory, kFiles, kCallbacks };

// The bodies a callback decode delivers, one per opened part.
struct Collected {
    std::vector<std::string> bodies;
    static QVMIME_U32 QVMIME_CALL OpenPart(void* context, QVMIME_HANDLE, void** partContext) {
        auto* self = static_cast<Collected*>(context);
        self->bodies.emplace_back();
        *partContext = &self->bodies.back();
        return 1;
    }
    static QVMIME_U32 QVMIME_CALL Write(void* partContext, QVMIME_HANDLE, const QVMIME_BYTE* data,
                                        QVMIME_U32 length, QVMIME_U32) {
        if (length > 0) static_cast<std::string*>(partContext)->append(reinterpret_cast<const char*>(data), length);
        return 0;
    }
};

// A leaf has no part to hand out.
bool IsMultipart(QVMIME_HANDLE entity) {
    QVMIME_HANDLE first = QVMIMEGetPartEx(entity, 0);
    if (first == nullptr) return false;
    QVMIMERelease(first);
    return true;
}

// A leaf without a body file or buffer holds the empty body, as a
// callback that was never written to does.
std::string FileBody(QVMIME_HANDLE leaf) {
    char path[260] = {};
    if (!QVMIMEGetPartToFile(leaf, path)) return "";
    return ReadFile(path);
}

std::string MemoryBody(QVMIME_HANDLE leaf) {
    QVMIME_U32 length = 0;
    if (!QVMIMEGetPartToBuffer(leaf, nullptr, &length)) return "";
    return PartBody(leaf);
}

// The header fields of every entity and, in tree order, each leaf's body
// as the target holds it (callbacks: none, they were collected).
void Walk(QVMIME_HANDLE entity, Target target, std::string& tree, std::vector<std::string>& bodies, int depth) {
    QVMIME_U32 count = 0;
    QVMIMEGetContentHeaderCount(entity, &count);
    tree += "entity " + std::to_string(count) + "\n";
    for (QVMIME_U32 i = 0; i < count; ++i) {
        QVMIME_U32 nameLength = 0;
        QVMIME_U32 valueLength = 0;
        if (!QVMIMEGetContentHeader(entity, i, nullptr, &nameLength, nullptr, &valueLength)) continue;
        std::string name(nameLength + 1, '\0');
        std::string value(valueLength + 1, '\0');
        nameLength = static_cast<QVMIME_U32>(name.size());
        valueLength = static_cast<QVMIME_U32>(value.size());
        QVMIMEGetContentHeader(entity, i, name.data(), &nameLength, value.data(), &valueLength);
        tree += std::string(name.c_str()) + ": " + value.c_str() + "\n";
    }
    if (!IsMultipart(entity)) {
        if (target == Target::kMemory) bodies.push_back(MemoryBody(entity));
        if (target == Target::kFiles) bodies.push_back(FileBody(entity));
        return;
    }
    if (depth > 80) return;
    QVMIME_U32 parts = 0;
    QVMIMEGetPartCount(entity, &parts);
    for (QVMIME_U32 i = 0; i < parts; ++i) {
        Entity part(QVMIMEGetPartEx(entity, i));
        if (part.get() == nullptr) break;
        Walk(part, target, tree, bodies, depth + 1);
    }
}

struct Outcome {
    uint32_t code = 0;
    std::string tree;
    std::vector<std::string> bodies;
};

Outcome Decode(const std::string& message, Target target, const qvmime_fuzz::Cuts* cuts) {
    Outcome outcome;
    Entity entity;
    Collected collected;
    const MIMEDecodeCallbacks callbacks{nullptr, nullptr, &Collected::OpenPart, &Collected::Write, &collected};
    if (target == Target::kMemory) QVMIMEDecodeMessageToBuffer(entity);
    if (target == Target::kFiles) QVMIMEDecodeMessageToFile(entity, nullptr);
    if (target == Target::kCallbacks) QVMIMEDecodeMessageToStream(entity, &callbacks);
    if (cuts == nullptr) {
        if (!QVMIMEDecodeMessageFromBuffer(entity, message.data(), static_cast<QVMIME_U32>(message.size()))) {
            outcome.code = QVMIMEGetLastError();
        }
    } else {
        qvmime_fuzz::Cuts pieces = *cuts;
        QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(entity);
        Require(stream != nullptr, "a decode stream is made");
        size_t at = 0;
        for (;;) {
            const size_t piece = std::min(pieces.Next(), message.size() - at);
            const bool last = at + piece == message.size();
            outcome.code = QVMIMEWriteStream(stream, message.data() + at, static_cast<QVMIME_U32>(piece), last);
            at += piece;
            if (last || outcome.code != 0) break;
        }
        QVMIMEReleaseStream(stream);
    }
    Walk(entity, target, outcome.tree, outcome.bodies, 0);
    if (target == Target::kCallbacks) outcome.bodies = collected.bodies;
    // A leaf whose body never began (the text ended first) is opened by no
    // target; it holds the empty body in memory and in files alike.
    outcome.bodies.erase(std::remove(outcome.bodies.begin(), outcome.bodies.end(), std::string()),
                         outcome.bodies.end());
    return outcome;
}

void RequireSame(const Outcome& one, const Outcome& other, const char* what) {
    Require(one.code == other.code, what, std::to_string(one.code), std::to_string(other.code));
    if (one.code != 0) return;
    Require(one.tree == other.tree, what, one.tree, other.tree);
    Require(one.bodies.size() == other.bodies.size(), what, std::to_string(one.bodies.size()),
            std::to_string(other.bodies.size()));
    for (size_t i = 0; i < one.bodies.size(); ++i) {
        Require(one.bodies[i] == other.bodies[i], what, one.bodies[i], other.bodies[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return -1;
    const std::string message(reinterpret_cast<const char*>(data), size);
    const qvmime_fuzz::Cuts cuts(data, size);
    const Outcome memory = Decode(message, Target::kMemory, nullptr);
    RequireSame(memory, Decode(message, Target::kFiles, nullptr), "files hold what memory holds");
    RequireSame(memory, Decode(message, Target::kCallbacks, nullptr), "callbacks get what memory holds");
    RequireSame(memory, Decode(message, Target::kCallbacks, &cuts), "pushes to callbacks get what memory holds");
    return 0;
}
