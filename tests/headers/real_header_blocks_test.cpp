// Header blocks of real messages (copied from a public test suite), with
// their own line ends and with CR LF.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The lines before the empty line, each with its line end.
std::vector<std::string> BlockLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end + 1 - start);
        if (line == "\n" || line == "\r\n") break;
        lines.push_back(line);
        start += line.size();
    }
    return lines;
}

std::string WithoutLineEnd(std::string line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool StartsContinuation(const std::string& line) { return line[0] == ' ' || line[0] == '\t'; }

// The field names as the lines show them: every line that does not start
// with white space starts a field; a line without a colon joins the next
// name, its line break included.
std::string NamesByLines(const std::string& text) {
    std::string names;
    for (const std::string& line : BlockLines(text)) {
        if (StartsContinuation(line)) continue;
        size_t colon = line.find(':');
        names += colon == std::string::npos ? line : line.substr(0, colon) + "\n";
    }
    return names;
}

// The field values as the lines show them: the text after the colon with
// the line break in front of every continuation line removed (its SPACE or
// TAB stays), without leading white space, and up to the first semicolon
// except in a Received field.
std::string ValuesByLines(const std::string& text) {
    std::string values;
    std::string field;
    auto finish = [&] {
        size_t colon = field.find(':');
        if (colon == std::string::npos) return;
        std::string value = field.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t\v\f"));
        bool received = HeapString(field.substr(0, colon).c_str()).CompareNoCase("Received") == 0;
        if (!received) value = value.substr(0, value.find(';'));
        values += value + "\n";
        field.clear();
    };
    for (const std::string& line : BlockLines(text)) {
        if (!StartsContinuation(line) && field.find(':') != std::string::npos) finish();
        field += WithoutLineEnd(line);
    }
    finish();
    return values;
}

// One line per parsed field: its name or its value.
std::string ParsedFields(const std::string& text, const char* (MIMEField::*part)() const) {
    MIMEHeaders headers;
    MIMEHeaders::Reading reading;
    headers.Parse(reading, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 0);
    std::string lines;
    for (uint32_t i = 0; i < headers.count(); ++i) lines += testing::Shown((headers.GetAt(i)->*part)()) + "\n";
    return lines;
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
        EXPECT_EQ(ParsedFields(text, &MIMEField::GetName), NamesByLines(text));
    }
}

// Real mail folds at white space: unfolding removes only the line breaks.
TEST_P(RealHeaderBlock, ValuesAreTheirLinesWithoutTheLineBreaks) {
    std::string original = ReadFixture(GetParam());
    for (const std::string& text : {original, WithCRLF(original)}) EXPECT_EQ(ParsedFields(text, &MIMEField::GetValue), ValuesByLines(text));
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
