// QVMIMEIsValidMIME on any data: once decided, the answer stays the same
// for every longer data that starts with it; where the first line stops at
// a CR, LF or ";" well inside its first 1024 bytes, the answer is whether a
// ":" comes before that stop; data that ends earlier is not decided. The
// last-error value is never touched.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvmime/qvmime.h"

using qvmime_fuzz::Require;

namespace {

constexpr size_t kMaxInput = 1 << 14;
constexpr size_t kFirstLineLimit = 1024;
constexpr QVMIME_U32 kUndecided = 77;

struct Answer {
    QVMIME_BOOL result;
    QVMIME_U32 decided;
};

Answer Ask(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    Answer answer{0, kUndecided};
    QVMIMESetLastError(0x5EED);
    answer.result = QVMIMEIsValidMIME(copy.empty() ? nullptr : copy.data(), static_cast<QVMIME_U32>(size),
                                      &answer.decided);
    Require(QVMIMEGetLastError() == 0x5EED, "the last-error value is left alone");
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return -1;
    const Answer full = Ask(data, size);
    Require(full.decided == kUndecided || full.decided == 1, "decided is set to 1 or left alone");
    Require(full.decided == 1 || full.result == 0, "an undecided answer is 0");

    size_t stop = 0;
    bool colon = false;
    while (stop < size && data[stop] != '\r' && data[stop] != '\n' && data[stop] != ';') {
        colon = colon || data[stop] == ':';
        ++stop;
    }
    if (stop < size && stop + 1 < kFirstLineLimit) {
        Require(full.decided == 1 && full.result == (colon ? 1 : 0), "the first line decides");
    }
    if (stop == size && size + 1 < kFirstLineLimit) Require(full.decided == kUndecided, "a short line waits");

    qvmime_fuzz::Cuts cuts(data, size);
    for (size_t prefix : cuts.Positions(size)) {
        const Answer part = Ask(data, prefix);
        if (part.decided == 1) {
            Require(full.decided == 1 && full.result == part.result, "a decided answer stays");
        }
    }
    return 0;
}
