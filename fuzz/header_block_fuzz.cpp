// A header block fed in pieces whose sizes the input chooses gives the
// fields, parameters and byte counts of the block fed whole; the fields
// written out again and parsed once more are as many as before.
#include <cstdint>
#include <ostream>
#include <string>

#include "fuzz_support.h"
#include "headers/header_test_support.h"
#include "headers/mime_headers.h"

using qvmime::testing::Fed;
using qvmime::testing::FeedCut;
using qvmime_fuzz::Require;

namespace {

constexpr size_t kMaxInput = 1 << 20;

// The block fed whole and ended with an empty line if it had none, then
// written out.
struct Written {
    uint32_t fields = 0;
    std::string text;
};

Written WriteBack(const std::string& text) {
    qvmime::MIMEHeaders headers;
    qvmime::MIMEHeaders::Reading reading;
    headers.Parse(reading, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 0);
    if (!reading.complete()) {
        static const uint8_t kEnd[] = {'\r', '\n', '\r', '\n'};
        headers.Parse(reading, kEnd, sizeof kEnd, 1);
    }
    headers.FindField("Content-Type");
    qvmime::testing::StringStream out;
    static_cast<void>(headers.Write(&out));  // the string stream never refuses a write
    return {headers.count(), out.text};
}

std::string Shown(const Fed& fed) {
    return "complete=" + std::to_string(fed.complete) + " counted=" + std::to_string(fed.counted) +
           " passed=" + std::to_string(fed.passed) + "\n" + fed.fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return -1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    qvmime_fuzz::Cuts cuts(data, size);
    const Fed whole = FeedCut(text, {});
    const Fed cut = FeedCut(text, cuts.Positions(text.size()));
    Require(whole == cut, "a cut block gives the fields and counts of the whole", Shown(whole), Shown(cut));

    const Written written = WriteBack(text);
    const Written again = WriteBack(written.text);
    Require(again.fields == written.fields, "a written block holds its fields, no more, no fewer", written.text,
            again.text);
    return 0;
}
