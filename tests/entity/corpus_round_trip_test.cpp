// Real messages decoded, written again and decoded once more give the same
// tree: every header field, every parameter and every decoded body.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "entity/mime_entity.h"
#include "entity_test_support.h"
#include "headers/mime_field.h"

namespace qvmime {
namespace {

using testing_support::Bytes;
using testing_support::EntityRef;
using testing_support::Length;
using testing_support::ReadFile;

// The tree as text: fields with their parameters, parts, decoded bodies.
void Describe(MIMEEntity* entity, const std::string& indent, std::string& out) {
    for (uint32_t i = 0; i < entity->GetHeaderCount(); ++i) {
        MIMEField* field = entity->GetFieldAt(i);
        out += indent + "[" + (field->GetName() ? field->GetName() : "") + "]=[" +
               (field->GetValue() ? field->GetValue() : "") + "]";
        for (uint32_t p = 0; p < field->GetParameterCount(); ++p) {
            HeapString name, value;
            field->GetParameterAt(p, name, value);
            out += std::string(" ") + (name.text() ? name.text() : "") + "=" + (value.text() ? value.text() : "");
        }
        out += "\n";
    }
    if (entity->IsMultipart()) {
        out += indent + "parts " + std::to_string(entity->GetPartCount()) + "\n";
        for (uint32_t i = 0; i < entity->GetPartCount(); ++i) Describe(entity->GetPart(i), indent + "  ", out);
        return;
    }
    // A null buffer makes the call report the length alone, so the string can be sized before a
    // second call fills it. A false return is written as "no body", which keeps an entity without
    // content apart from an empty one, written as "body{}".
    uint32_t length = 0;
    if (!entity->GetContentToBuffer(nullptr, &length)) {
        out += indent + "no body\n";
        return;
    }
    std::string body(length, '\0');
    if (length != 0) entity->GetContentToBuffer(reinterpret_cast<uint8_t*>(body.data()), &length);
    out += indent + "body{" + body + "}\n";
}

// Decodes text with its bodies kept in memory and returns the tree as text. The description is
// made even when code is nonzero, so a caller looks at code first. written may be null; otherwise
// it receives the entity encoded again.
std::string DecodeAndDescribe(const std::string& text, uint32_t& code, std::string* written) {
    EntityRef entity;
    entity->DecodeToBuffer();
    code = entity->DecodeFromBuffer(Bytes(text), Length(text));
    std::string description;
    Describe(entity.get(), "", description);
    if (written != nullptr) {
        uint32_t length = 0;
        entity->EncodeToBuffer(nullptr, &length);
        written->assign(length, '\0');
        entity->EncodeToBuffer(reinterpret_cast<uint8_t*>(written->data()), &length);
    }
    return description;
}

TEST(CorpusRoundTripTest, RealMessagesDecodeToTheSameTreeAfterBeingWrittenAgain) {
    // The fixtures sit beside this file.
    const std::filesystem::path folder = std::filesystem::path(__FILE__).parent_path() / "data" / "corpus";
    int messages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The licence texts and the list of expected trees lie in the same folder and are not
        // messages.
        if (name.rfind("LICENSE", 0) == 0 || name == "expected.txt") continue;
        SCOPED_TRACE(name);
        uint32_t code = 0;
        std::string written;
        const std::string first = DecodeAndDescribe(ReadFile(entry.path().string()), code, &written);
        if (code != 0) continue;  // malformed on purpose; the parser's tests cover it
        // Trees are compared, not texts, because the writer may lay out a message differently, for
        // example with the boundary parameter folded onto a line of its own.
        const std::string second = DecodeAndDescribe(written, code, nullptr);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(second, first);
        ++messages;
    }
    // Without this the test would pass on an empty folder, or if each file had been skipped as
    // malformed.
    EXPECT_GT(messages, 0);
}

}  // namespace
}  // namespace qvmime
