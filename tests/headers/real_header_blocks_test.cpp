// Header blocks of real messages (copied from a public test suite), with
// their own line ends and with CR LF.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "header_test_support.h"
#include "headers/mime_headers.h"

namespace qvmime {
namespace {

using testing::Fed;
using testing::FeedBytewise;
using testing::FeedCut;
using testing::FeedWhole;

std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(QVMIME_TEST_DATA_DIR) + "/headers/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WithCRLF(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The field names as the lines show them: every line before the empty line
// that does not start with white space starts a field; a line without a
// colon joins the next name, its line break included.
std::string NamesByLines(const std::string& text) {
    std::string names;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        if (line[0] != ' ' && line[0] != '\t') {
            size_t colon = line.find(':');
            names += colon == std::string::npos ? text.substr(start, end + 1 - start) : line.substr(0, colon) + "\n";
        }
        start = end + 1;
    }
    return names;
}

std::string ParsedNames(const std::string& text) {
    MIMEHeaders headers;
    headers.Parse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 0);
    std::string names;
    for (uint32_t i = 0; i < headers.count(); ++i) names += std::string(headers.GetAt(i)->GetName()) + "\n";
    return names;
}

class RealHeaderBlock : public ::testing::TestWithParam<const char*> {};

TEST_P(RealHeaderBlock, KeepsEveryFieldAndEndsAtTheEmptyLine) {
    std::string original = ReadFixture(GetParam());
    ASSERT_FALSE(original.empty());
    for (const std::string& text : {original, WithCRLF(original)}) {
        size_t lineEnd = text.find("\r\n") != std::string::npos ? 2 : 1;
        size_t emptyLine = text.find(lineEnd == 2 ? "\r\n\r\n" : "\n\n") + lineEnd;
        Fed whole = FeedWhole(text);
        EXPECT_TRUE(whole.complete);
        EXPECT_EQ(whole.counted, emptyLine);
        EXPECT_EQ(ParsedNames(text), NamesByLines(text));
    }
}

TEST_P(RealHeaderBlock, GivesTheSameResultForAnyCut) {
    std::string original = ReadFixture(GetParam());
    for (const std::string& text : {original, WithCRLF(original)}) {
        Fed whole = FeedWhole(text);
        for (size_t cut = 0; cut <= text.size(); ++cut) ASSERT_EQ(FeedCut(text, {cut}), whole) << "cut at " << cut;
        EXPECT_EQ(FeedBytewise(text), whole);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealHeaderBlock,
                         ::testing::Values("bounce_header_block.eml", "exchange_header_block.eml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('_'));
                         });

}  // namespace
}  // namespace qvmime
