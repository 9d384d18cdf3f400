// The codec stages against plain references that do the same work one byte
// at a time (tests/support/reference_codecs.h): for inputs of many shapes,
// cut anywhere, each stage writes what its reference writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/base64_stream.h"
#include "codecs/quoted_printable_stream.h"
#include "recording_stream.h"
#include "support/reference_codecs.h"

namespace qvmime {
namespace {

using testing::EndForm;
using testing::Joined;
using testing::RandomCuts;

// A quoted-printable decoder that gathers its pieces, as it does for the
// library's own sinks.
class GatheringDecode : public MIMELibQuotedPrintableDecodeStream {
public:
    explicit GatheringDecode(MIMELibOutputStream* next) : MIMELibQuotedPrintableDecodeStream(next, true) {}
};

std::string RandomText(std::mt19937& random, size_t length, const std::string& alphabet) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
}

// Bodies as an encoder meets them: binary, prose with both line ends, white
// space before line ends, long lines, dots and "=" at line starts.
std::vector<std::string> PlainInputs(std::mt19937& random) {
    std::vector<std::string> inputs = {"", "a", "ab", "abc", "\r\n", ".\r\n", "=\r\n", "x \r\ny\t\r\n", "\n\n\r\r"};
    for (size_t length : {1u, 57u, 58u, 75u, 76u, 77u, 300u, 5000u}) {
        std::string binary(length, '\0');
        for (char& c : binary) c = static_cast<char>(random());
        inputs.push_back(binary);
        inputs.push_back(RandomText(random, length, "abc de=.\t\r\n\xE9\xFC"));
        inputs.push_back(RandomText(random, length, "abcdefgh "));
    }
    return inputs;
}

TEST(CodecOracles, EncodersWriteWhatTheReferencesWrite) {
    std::mt19937 random(15);
    for (const std::string& input : PlainInputs(random)) {
        for (uint32_t k : {1u, 7u, 301u}) {
            const std::vector<size_t> cuts = RandomCuts(input.size(), random, k);
            for (EndForm end : {EndForm::kWithLastData, EndForm::kEmptyCall}) {
                EXPECT_EQ(qvmime::testing::Run<Base64EncodeStream>(input, cuts, end),
                          qvmime::testing::Run<reference::ReferenceBase64Encode>(input, cuts, end))
                    << input.size() << " cut 1/" << k;
                EXPECT_EQ(qvmime::testing::Run<QuotedPrintableEncodeStream>(input, cuts, end),
                          qvmime::testing::Run<reference::ReferenceQuotedPrintableEncode>(input, cuts, end))
                    << input.size() << " cut 1/" << k;
            }
        }
    }
}

TEST(CodecOracles, DecodersWriteWhatTheReferencesWrite) {
    std::mt19937 random(16);
    for (const std::string& plain : PlainInputs(random)) {
        // Encoded text as the encoders make it, and with stray spaces in it.
        // (The references read CR LF line ends only.)
        std::vector<std::string> encoded = {
            Joined(qvmime::testing::Run<reference::ReferenceBase64Encode>(plain, {}, EndForm::kWithLastData)),
            Joined(qvmime::testing::Run<reference::ReferenceQuotedPrintableEncode>(plain, std::vector<size_t>{}, EndForm::kWithLastData))};
        for (size_t i = 0, n = encoded.size(); i < n; ++i) {
            std::string loose;
            for (char c : encoded[i]) {
                if (c != '\n' && random() % 40 == 0) loose += ' ';
                loose += c;
            }
            encoded.push_back(loose);
        }
        for (const std::string& input : encoded) {
            for (uint32_t k : {1u, 5u, 401u}) {
                const std::vector<size_t> cuts = RandomCuts(input.size(), random, k);
                const EndForm end = k == 5 ? EndForm::kEmptyCall : EndForm::kWithLastData;
                EXPECT_EQ(qvmime::testing::Run<Base64DecodeStream>(input, cuts, end),
                          qvmime::testing::Run<reference::ReferenceBase64Decode>(input, cuts, end))
                    << input.size() << " cut 1/" << k;
                const std::string expected = Joined(qvmime::testing::Run<reference::ReferenceQuotedPrintableDecode>(input, cuts, end));
                EXPECT_EQ(Joined(qvmime::testing::Run<MIMELibQuotedPrintableDecodeStream>(input, cuts, end)), expected)
                    << input.size() << " cut 1/" << k;
                EXPECT_EQ(Joined(qvmime::testing::Run<GatheringDecode>(input, cuts, end)), expected) << input.size() << " cut 1/" << k;
            }
        }
    }
}

}  // namespace
}  // namespace qvmime
