// The parser's log events: ids, levels and arguments in the order written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/mime_entity.h"
#include "qvmime/qvmime.h"
#include "support/event_lines.h"

namespace qvmime {
namespace {

constexpr uint32_t kFirstParserEvent = 149;
constexpr uint32_t kLastParserEvent = 160;

// Both ends of the range count. The recorder takes this as its filter, so events with other ids
// don't disturb the exact lists compared below.
bool IsParserEvent(uint32_t id) { return id >= kFirstParserEvent && id <= kLastParserEvent; }

// As onEntity, a return of 0 refuses the entity, which ends the parse with
// MIMELIB_E_CALLBACK_REFUSED.
uint32_t Refuse(void*, void*) { return 0; }

class ParserEvents : public ::testing::Test {
protected:
    void TearDown() override { entity->Release(); }
    uint32_t Parse(const std::string& text) {
        return entity->ParseData(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 1);
    }
    MIMEEntity* entity = new MIMEEntity();
    testing::EventLines recorder{IsParserEvent};
    // Refers to the recorder's own list, so recorder has to be declared first, and clearing events
    // empties the recorder too.
    std::vector<std::string>& events = recorder.lines;
};

TEST_F(ParserEvents, MultipartWithThreePartsReportsEachStep) {
    ASSERT_EQ(Parse("Content-Type: multipart/mixed; boundary=X\r\n\r\n"
                    "--X\r\nContent-Transfer-Encoding: base64\r\n\r\nQQ==\r\n"
                    "--X\r\nContent-Type: text/plain\r\n\r\nB\r\n"
                    "--X\r\n\r\nC\r\n"
                    "--X--\r\n"),
              0u);
    // Each entry is the event id, a slash, the level and then the arguments: 155/3 X is id 155 at
    // level 3 with the boundary X.
    const std::vector<std::string> expected = {
        "155/3 X", "158/4",                               // the multipart body, its first part
        "152/2",   "154/3", "153/3 base64", "159/4", "156/3",  // part 1 has no Content-Type
        "154/3",   "159/4", "156/3",                      // part 2
        "152/2",   "154/3", "159/4", "156/3",             // part 3
        "160/4",   "156/3",                               // closing delimiter, end of the message
    };
    EXPECT_EQ(events, expected);
}

TEST_F(ParserEvents, FailuresReportTheirCause) {
    EXPECT_EQ(Parse("Content-Type: multipart/mixed\r\n\r\nbody"), MIMELIB_E_NO_BOUNDARY);
    EXPECT_EQ(events, (std::vector<std::string>{"151/1", "149/1 " + std::to_string(MIMELIB_E_NO_BOUNDARY)}));

    // Drops the two events of the first failure so that the second list is compared on its own.
    events.clear();
    MIMEEntity* refused = new MIMEEntity();
    DecodeCallbacks callbacks;
    callbacks.onEntity = Refuse;
    // The callbacks have to be in place before ParseData, as the refusal comes during the parse:
    // 150 follows 152 and 154, and 149 closes with the result code.
    refused->DecodeToStream(callbacks);
    const std::string text = "Subject: s\r\n\r\nbody";
    EXPECT_EQ(refused->ParseData(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 1),
              MIMELIB_E_CALLBACK_REFUSED);
    refused->Release();
    EXPECT_EQ(events, (std::vector<std::string>{"152/2", "154/3", "150/2",
                                                "149/1 " + std::to_string(MIMELIB_E_CALLBACK_REFUSED)}));
}

}  // namespace
}  // namespace qvmime
