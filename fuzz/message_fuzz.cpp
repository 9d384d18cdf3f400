// A whole message through the exports: decoded into memory from one
// buffer, and the same text pushed through a decode stream in pieces whose
// sizes the input chooses. Both must give the same code, headers, tree and
// bodies, and the raw capture of the pushes must hold every byte pushed.
// The decoded tree is then read through the query exports and encoded
// again, which must not crash whatever the tree holds.
#include <algorithm>
#include <cstdint>
#include <string>

#include "api/api_test_support.h"
#include "fuzz_support.h"
#include "qvmime/qvmime.h"

using namespace qvmime_test;
using qvmime_fuzz::Require;

namespace {

constexpr size_t kMaxInput = 1 << 20;

std::string RawCapture(QVMIME_HANDLE entity) {
    QVMIME_U32 length = 0;
    if (!QVMIMEGetDecodeParam(entity, MIMELIB_DECODE_RAW_TEXT, nullptr, nullptr, &length)) return "<no capture>";
    std::string bytes(length, '\0');
    if (length > 0) {
        QVMIMEGetDecodeParam(entity, MIMELIB_DECODE_RAW_TEXT, nullptr,
                             reinterpret_cast<QVMIME_BYTE*>(bytes.data()), &length);
    }
    bytes.resize(length);
    return bytes;
}

// Every query export on every entity of the tree, with buffers too small
// and large enough.
void ReadEverything(QVMIME_HANDLE entity, int depth) {
    QVMIME_U32 count = 0;
    QVMIMEGetContentHeaderCount(entity, &count);
    char small[4];
    char large[512];
    for (QVMIME_U32 i = 0; i < count; ++i) {
        QVMIME_U32 nameLength = sizeof small;
        QVMIME_U32 valueLength = sizeof large;
        QVMIMEGetContentHeader(entity, i, small, &nameLength, large, &valueLength);
        nameLength = sizeof large;
        valueLength = sizeof small;
        QVMIMEGetContentHeaderValue(entity, i, large, &nameLength, small, &valueLength);
        QVMIME_U32 params = 0;
        QVMIMEGetContentHeaderParamCount(entity, i, &params);
        for (QVMIME_U32 p = 0; p < params; ++p) {
            QVMIME_U32 lengths[4] = {sizeof large, sizeof small, sizeof large, sizeof small};
            char name[512];
            char charset[4];
            char language[512];
            QVMIMEGetContentHeaderParamEx(entity, i, p, name, &lengths[0], small, &lengths[1], language,
                                          &lengths[2], charset, &lengths[3]);
        }
    }
    QVMIME_U32 length = sizeof large;
    QVMIMEGetContentHeaderParamValueEx(entity, "Content-Type", "boundary", large, &length, nullptr, nullptr,
                                       nullptr, nullptr);
    length = sizeof large;
    QVMIMEGetContentHeaderParamValue(entity, "Content-Disposition", "filename", large, &length);
    QVMIME_U32 isMultipart = 0;
    QVMIME_U32 typeLength = sizeof small;
    QVMIME_U32 subtypeLength = sizeof large;
    QVMIMEGetPart(entity, 0, nullptr, nullptr, &isMultipart, small, &typeLength, large, &subtypeLength);
    QVMIME_U32 parts = 0;
    QVMIMEGetPartCount(entity, &parts);
    if (depth > 64) return;
    for (QVMIME_U32 i = 0; i < parts; ++i) {
        QVMIME_HANDLE part = QVMIMEGetPartEx(entity, i);
        if (part == nullptr) break;
        ReadEverything(part, depth + 1);
        QVMIMERelease(part);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return -1;
    const std::string message(reinterpret_cast<const char*>(data), size);

    Entity whole;
    QVMIMEDecodeMessageToBuffer(whole);
    const QVMIME_BOOL wholeOk = QVMIMEDecodeMessageFromBuffer(whole, message.data(),
                                                              static_cast<QVMIME_U32>(message.size()));
    const uint32_t wholeCode = wholeOk ? 0 : QVMIMEGetLastError();

    Entity pushed;
    QVMIMESetDecodeParam(pushed, MIMELIB_DECODE_KEEP_RAW);
    QVMIMEDecodeMessageToBuffer(pushed);
    QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(pushed);
    Require(stream != nullptr, "a decode stream is made");
    uint32_t pushedCode = 0;
    qvmime_fuzz::Cuts cuts(data, size);
    size_t at = 0;
    while (pushedCode == 0) {
        const size_t piece = std::min(cuts.Next(), message.size() - at);
        const bool last = at + piece == message.size();
        pushedCode = QVMIMEWriteStream(stream, message.data() + at, static_cast<QVMIME_U32>(piece), last ? 1 : 0);
        at += piece;
        if (last) break;
    }
    QVMIMEReleaseStream(stream);

    Require(pushedCode == wholeCode, "pushes end with the code of one buffer", std::to_string(wholeCode),
            std::to_string(pushedCode));
    if (wholeCode == 0) {
        const std::string wholeTree = DescribeTree(whole);
        const std::string pushedTree = DescribeTree(pushed);
        Require(wholeTree == pushedTree, "pushes give the tree of one buffer", wholeTree, pushedTree);
        Require(RawCapture(pushed) == message, "the raw capture holds every byte pushed");
    }

    ReadEverything(whole, 0);
    QVMIME_U32 length = 0;
    QVMIMEEncodeMessageToBuffer(whole, nullptr, &length);
    return 0;
}
