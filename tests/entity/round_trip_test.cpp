// Trees built from buffers, files and other entities, written and parsed
// again, give back every header, parameter and body byte.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "base/result_codes.h"
#include "entity_test_support.h"
#include "headers/mime_field.h"

namespace qvmime {
namespace {

using testing_support::Bytes;
using testing_support::EntityRef;
using testing_support::Length;
using testing_support::ScratchFolder;

// What a node of the tree must look like after parsing.
struct Expected {
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> parameters;  // of Content-Type
    std::string body;                                               // leaves
    std::vector<std::unique_ptr<Expected>> parts;                   // multiparts
    bool multipart = false;
};

// Random content of each kind the writer handles.
class ContentMaker {
public:
    explicit ContentMaker(uint32_t seed) : random_(seed) {}
    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
    std::string Binary() {
        std::string bytes(Pick(3000), '\0');
        for (char& c : bytes) c = static_cast<char>(random_() & 0xFF);
        return bytes;
    }
    // Text that quoted-printable must work for: spaces and tabs before line
    // ends and at the very end, "=", leading dots, long lines, 8-bit bytes,
    // and lines that look like delimiters.
    std::string AwkwardText() {
        static const char* const kPieces[] = {
            "plain words ", "trailing space \r\n", "tab\t\r\n", "a=b==c ", ".leading dot\r\n",
            "\r\n--not-the-boundary\r\n", "caf\xc3\xa9 ", "\xff\x80\x01 ", "From the start\r\n", "  ",
            "x", "\r\n\r\n"};
        std::string text;
        uint32_t pieces = Pick(40);
        for (uint32_t i = 0; i < pieces; ++i) {
            text += kPieces[Pick(sizeof kPieces / sizeof kPieces[0])];
            if (Pick(10) == 0) text += std::string(100 + Pick(200), 'L');
        }
        return text;
    }
    std::string SevenBitText() {
        std::string text;
        uint32_t lines = Pick(20);
        for (uint32_t i = 0; i < lines; ++i) {
            text += "line " + std::to_string(Pick(100000)) + " of plain text";
            text += Pick(4) == 0 ? "\r\n--almost a delimiter\r\n" : "\r\n";
        }
        return text;
    }

private:
    std::mt19937 random_;
};

class TreeBuilder {
public:
    TreeBuilder(uint32_t seed, const ScratchFolder& folder) : make_(seed), folder_(folder) {}

    // Builds a multipart message and records what parsing must give back.
    MIMEEntity* Message(Expected& expected) {
        auto* message = new MIMEEntity();
        SetHeaders(message, expected, "multipart/mixed");
        expected.multipart = true;
        FillMultipart(message, expected, 0);
        return message;
    }

    // Keeps the caller's buffers alive until the message is written.
    std::vector<std::unique_ptr<std::string>> buffers;

private:
    void FillMultipart(MIMEEntity* parent, Expected& expected, uint32_t depth) {
        uint32_t parts = 1 + make_.Pick(4);
        for (uint32_t i = 0; i < parts; ++i) {
            auto child = std::make_unique<Expected>();
            uint32_t kind = make_.Pick(depth < 2 ? 6 : 5);
            switch (kind) {
                case 0:
                case 1:
                case 2: {  // a buffer added to the parent, headers set on the new part
                    std::string body = Content(*child, kind);
                    auto& kept = buffers.emplace_back(std::make_unique<std::string>(body));
                    EntityRef leaf;
                    leaf->AddPartFromBuffer(Bytes(*kept), Length(*kept));
                    SetLeafHeaders(leaf.get(), *child, kind);
                    parent->AddPart(leaf.get());
                    break;
                }
                case 3: {  // a file, read when the message is written
                    std::string body = Content(*child, 0);
                    std::string path = folder_.WriteFile("part" + std::to_string(files_++), body);
                    EntityRef leaf;
                    leaf->AddPartFromFile(path.c_str());
                    SetLeafHeaders(leaf.get(), *child, 0);
                    parent->AddPart(leaf.get());
                    break;
                }
                case 4: {  // a part without content or headers of its own
                    EntityRef leaf;
                    parent->AddPart(leaf.get());
                    break;
                }
                default: {  // another entity that is itself multipart
                    EntityRef nested;
                    child->multipart = true;
                    SetHeaders(nested.get(), *child, make_.Pick(2) == 0 ? "multipart/alternative" : nullptr);
                    FillMultipart(nested.get(), *child, depth + 1);
                    parent->AddPart(nested.get());
                    break;
                }
            }
            expected.parts.push_back(std::move(child));
        }
    }

    // kind 0: binary through base64, 1: awkward text through quoted-printable,
    // 2: 7bit text as it is.
    std::string Content(Expected& expected, uint32_t kind) {
        expected.body = kind == 0 ? make_.Binary() : kind == 1 ? make_.AwkwardText() : make_.SevenBitText();
        return expected.body;
    }

    void SetLeafHeaders(MIMEEntity* leaf, Expected& expected, uint32_t kind) {
        static const char* const kTypes[] = {"application/octet-stream", "text/plain", "text/plain"};
        static const char* const kEncodings[] = {"base64", "quoted-printable", "7bit"};
        SetHeaders(leaf, expected, kTypes[kind]);
        leaf->SetHeader("Content-Transfer-Encoding", kEncodings[kind]);
        expected.headers.emplace_back("Content-Transfer-Encoding", kEncodings[kind]);
    }

    // Content-Type (when given) with a parameter that needs quoting, and a
    // header of the caller's own.
    void SetHeaders(MIMEEntity* entity, Expected& expected, const char* type) {
        if (type != nullptr) {
            entity->SetHeader("Content-Type", type);
            expected.headers.emplace_back("Content-Type", type);
            std::string name = "part " + std::to_string(make_.Pick(1000)) + " (x=y, [z]).bin";
            entity->FindField("Content-Type")->SetParameter("name", name.c_str(), nullptr, nullptr);
            expected.parameters.emplace_back("name", name);
        }
        std::string value = "value " + std::to_string(make_.Pick(1000000));
        entity->SetHeader("X-Tag", value.c_str());
        expected.headers.emplace_back("X-Tag", value);
    }

    ContentMaker make_;
    const ScratchFolder& folder_;
    uint32_t files_ = 0;
};

void ExpectSame(MIMEEntity* parsed, const Expected& expected, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(parsed->IsMultipart(), expected.multipart);
    // A multipart without a type of its own gets the default one when written.
    uint32_t extra = expected.multipart && (expected.headers.empty() || expected.headers[0].first != "Content-Type");
    ASSERT_EQ(parsed->GetHeaderCount(), expected.headers.size() + extra);
    for (const auto& [name, value] : expected.headers) {
        HeapString got;
        ASSERT_TRUE(parsed->GetHeader(name.c_str(), got)) << name;
        EXPECT_STREQ(got.text(), value.c_str()) << name;
    }
    for (const auto& [name, value] : expected.parameters) {
        HeapString got;
        ASSERT_TRUE(parsed->FindField("Content-Type")->GetParameter(name.c_str(), got)) << name;
        EXPECT_STREQ(got.text(), value.c_str()) << name;
    }
    if (expected.multipart) {
        ASSERT_EQ(parsed->GetPartCount(), expected.parts.size());
        for (size_t i = 0; i < expected.parts.size(); ++i) {
            ExpectSame(parsed->GetPart(static_cast<uint32_t>(i)), *expected.parts[i], where + "/" + std::to_string(i));
        }
        return;
    }
    uint32_t length = 0;
    if (!parsed->GetContentToBuffer(nullptr, &length)) length = 0;
    std::string body(length, '\0');
    if (length != 0) ASSERT_TRUE(parsed->GetContentToBuffer(reinterpret_cast<uint8_t*>(body.data()), &length));
    EXPECT_EQ(body, expected.body);
}

std::string EncodeToText(MIMEEntity* message) {
    uint32_t length = 0;
    EXPECT_EQ(message->EncodeToBuffer(nullptr, &length), 0u);
    std::string text(length, '\0');
    EXPECT_EQ(message->EncodeToBuffer(reinterpret_cast<uint8_t*>(text.data()), &length), 0u);
    return text;
}

TEST(RoundTripTest, RandomTreesComeBackFieldForFieldAndByteForByte) {
    ScratchFolder folder;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        TreeBuilder builder(seed, folder);
        Expected expected;
        EntityRef message(builder.Message(expected));
        std::string text = EncodeToText(message.get());
        EntityRef parsed;
        parsed->DecodeToBuffer();
        ASSERT_EQ(parsed->DecodeFromBuffer(Bytes(text), Length(text)), 0u) << "seed " << seed;
        ExpectSame(parsed.get(), expected, "seed " + std::to_string(seed));
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(RoundTripTest, DecodedToFilesAndWrittenAgainGivesTheSameText) {
    ScratchFolder folder;
    TreeBuilder builder(99, folder);
    Expected expected;
    EntityRef message(builder.Message(expected));
    std::string text = EncodeToText(message.get());
    std::string path = folder.WriteFile("message.eml", text);
    EntityRef parsed;
    parsed->DecodeToFile(nullptr);
    ASSERT_EQ(parsed->DecodeFromFile(path.c_str()), 0u);
    EXPECT_EQ(EncodeToText(parsed.get()), text);
    // Memory gives the same when the decoded bodies are written again.
    EntityRef inMemory;
    inMemory->DecodeToBuffer();
    ASSERT_EQ(inMemory->DecodeFromBuffer(Bytes(text), Length(text)), 0u);
    EXPECT_EQ(EncodeToText(inMemory.get()), text);
}

}  // namespace
}  // namespace qvmime
