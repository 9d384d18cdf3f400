// The encode path: a tree built from the input (nested multiparts, leaves
// from buffers and from streams pushed in pieces, each with a content type
// and a transfer encoding the input picks) is written into memory and
// decoded again; every leaf gives back its body, in tree order.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "fuzz_support.h"
#include "qvmime/qvmime.h"

using namespace qvmime_test;
using qvmime_fuzz::Require;

namespace {

// Build makes a multipart only while depth is below this limit, so multiparts sit at depths 0 to 3
// and leaves at 0 to 4. With up to four children each, a tree holds at most 4 * 4 * 4 * 4 = 256
// leaves.
constexpr int kMaxDepth = 4;
constexpr size_t kMaxChildren = 4;
constexpr size_t kMaxBody = 4096;

struct Leaf {
    std::string body;
    QVMIME_STREAM stream = nullptr;  // a stream-fed leaf
};

class TreeBuilder {
public:
    explicit TreeBuilder(FuzzedDataProvider& input) : input_(input) {}

    // Fills entity as a leaf or a multipart; leaves_ lists the leaves in the
    // order the message holds them.
    void Build(QVMIME_HANDLE entity, int depth) {
        static const char* const kTypes[] = {"text/plain", "application/octet-stream", "text/html; charset=utf-8",
                                             "image/png"};
        // The null entry leaves the field out; "BASE64" beside "base64" varies the letter case of
        // the value.
        static const char* const kEncodings[] = {nullptr, "base64", "quoted-printable", "7bit", "8bit", "BASE64"};
        // An exhausted provider answers false, so the recursion also ends when the input runs out:
        // empty input gives a single text/plain leaf with an empty body.
        if (depth < kMaxDepth && input_.ConsumeBool()) {
            QVMIMESetContentHeader(entity, "Content-Type",
                                   input_.ConsumeBool() ? "multipart/mixed" : "multipart/alternative");
            // The minimum is one child because CollectBodies knows a multipart by its first part;
            // one without parts would be read as a leaf and add a body that leaves_ does not list.
            const size_t children = input_.ConsumeIntegralInRange<size_t>(1, kMaxChildren);
            for (size_t i = 0; i < children; ++i) {
                Entity child;
                Build(child, depth + 1);
                QVMIMEAddPart(entity, child);
            }
            return;
        }
        QVMIMESetContentHeader(entity, "Content-Type", input_.PickValueInArray(kTypes));
        if (const char* encoding = input_.PickValueInArray(kEncodings)) {
            QVMIMESetContentHeader(entity, "Content-Transfer-Encoding", encoding);
        }
        // The body is filled before its pointer is handed over below, and must stay unchanged
        // until the message has been encoded.
        Leaf& leaf = leaves_.emplace_back();
        leaf.body = input_.ConsumeRandomLengthString(kMaxBody);
        if (input_.ConsumeBool()) {
            leaf.stream = QVMIMEAddPartFromStream(entity);
            Require(leaf.stream != nullptr, "a stream-fed part is added");
        } else {
            Require(QVMIMEAddPartFromBuffer(entity, leaf.body.data(), static_cast<QVMIME_U32>(leaf.body.size())) == 1,
                    "a buffer part is added");
        }
    }

    std::deque<Leaf>& leaves() { return leaves_; }

private:
    FuzzedDataProvider& input_;
    std::deque<Leaf> leaves_;  // stable addresses: the buffers are not copied
};

// Visits parts by rising index, depth first, the order in which Build lists its leaves, so both
// lists can be compared position by position.
void CollectBodies(QVMIME_HANDLE entity, std::vector<std::string>& bodies) {
    QVMIME_HANDLE first = QVMIMEGetPartEx(entity, 0);
    if (first == nullptr) {
        bodies.push_back(PartBody(entity));
        return;
    }
    QVMIMERelease(first);
    QVMIME_U32 parts = 0;
    QVMIMEGetPartCount(entity, &parts);
    for (QVMIME_U32 i = 0; i < parts; ++i) {
        Entity part(QVMIMEGetPartEx(entity, i));
        CollectBodies(part, bodies);
    }
}

// The brackets keep empty bodies visible: two of them give "[]\n[]\n", one gives "[]\n".
std::string Joined(const std::vector<std::string>& bodies) {
    std::string out;
    for (const std::string& body : bodies) out += "[" + body + "]\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Cuts works from the same bytes as the provider, so the push sizes vary with the input
    // without using up data meant for the tree.
    qvmime_fuzz::Cuts cuts(data, size);
    Entity message;
    QVMIMESetContentHeader(message, "Subject", "fuzz");
    TreeBuilder builder(input);
    builder.Build(message, 0);

    QVMIME_U32 length = 0;
    // This call starts the writer. Without stream-fed leaves it is a plain size query and code is
    // 0; otherwise it stops at the first such leaf and code says pending.
    uint32_t code = QVMIMEEncodeMessageToBuffer(message, nullptr, &length) ? 0 : QVMIMEGetLastError();
    for (Leaf& leaf : builder.leaves()) {
        if (leaf.stream == nullptr) continue;
        // code comes from the encode call or from the last push of the previous stream-fed leaf.
        // For leaves stream, buffer, stream, the encode call and the first leaf's last push both
        // give pending, and the second stream's last push gives 0.
        Require(code == MIMELIB_S_PENDING, "the writer waits at every stream-fed part", std::to_string(code));
        size_t at = 0;
        // The test comes after the write so that an empty body still gets one push, of length 0
        // with the end flag.
        do {
            const size_t piece = std::min(cuts.Next(), leaf.body.size() - at);
            const bool last = at + piece == leaf.body.size();
            code = QVMIMEWriteStream(leaf.stream, leaf.body.data() + at, static_cast<QVMIME_U32>(piece), last);
            at += piece;
            // Leaves before the check below, since the last push may rightly return pending when
            // another stream-fed leaf follows.
            if (last) break;
            Require(code == 0, "a push inside a part succeeds", std::to_string(code));
        } while (true);
    }
    Require(code == 0, "the message is complete", std::to_string(code));
    const std::string encoded = EncodeToString(message, &code);
    Require(code == 0, "the encoded message is copied out", std::to_string(code));
    for (Leaf& leaf : builder.leaves()) {
        if (leaf.stream != nullptr) QVMIMEReleaseStream(leaf.stream);
    }

    QVMIME_HANDLE decoded = DecodeBuffer(encoded);
    Require(decoded != nullptr, "the encoded message decodes", encoded);
    Entity reread(decoded);
    std::vector<std::string> expected;
    for (const Leaf& leaf : builder.leaves()) expected.push_back(leaf.body);
    std::vector<std::string> actual;
    CollectBodies(reread, actual);
    Require(Joined(actual) == Joined(expected), "every body comes back", Joined(expected),
            Joined(actual) + "\n--- message\n" + encoded);
    return 0;
}
