// The log events of the add operations, the writer, the encode and decode
// operations: ids, levels and arguments in the order written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entity/mime_entity.h"
#include "entity/mime_stream.h"
#include "entity_test_support.h"
#include "headers/mime_field.h"
#include "support/event_lines.h"

namespace qvmime {
namespace {

using testing_support::EntityRef;
using testing_support::RecordingStream;
using testing_support::ScratchFolder;

// The events of the header list (123-134) and of the parser (149-156,
// 158-160) are left out: they are tested with those.
bool IsEntityEvent(uint32_t id) {
    return (id >= 101 && id <= 122) || (id >= 135 && id <= 148) || id == 157 || id == 161 || id == 162;
}

// Static storage matters here: an entity keeps a buffer part without copying it, so these bytes
// have to outlive the entities of all cases.
const uint8_t kData[] = {'a', 'b', 'c', 'd', 'e'};

// An output callback that fails at once. Its 9 has to turn up unchanged as an argument of the
// events, as in "141/1 9".
uint32_t Fail9(void*, void*, const uint8_t*, uint32_t, uint32_t) { return 9; }

// An expected line is the id, a slash, the level and then the arguments: "102/3 5" is event 102 at
// level 3 with the length 5.
TEST(EntityEventsTest, EachOperationWritesItsEvents) {
    ScratchFolder folder;
    const std::string missing = (folder.path() / "missing").string();
    const std::string noFolder = (folder.path() / "no" / "out.eml").string();
    struct Case {
        const char* name;
        // May be null. It runs before the recorder exists, so the events it causes are not part of
        // what a case expects.
        std::function<void(MIMEEntity*)> setUp;  // not recorded
        std::function<void(MIMEEntity*)> run;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"buffer then file", nullptr,
         [](MIMEEntity* e) {
             e->AddPartFromBuffer(kData, 5);
             e->AddPartFromFile("/a/b");
         },
         {"102/3 5", "105/3", "101/3 /a/b"}},
        {"part and stream",
         nullptr,
         [](MIMEEntity* e) {
             // The wrapper gives its reference back when the lambda ends; the entity holds the
             // part by a reference of its own.
             EntityRef part;
             e->AddPart(part.get());
             // The entity does not take the stream over. The test deletes it, while the entity is
             // still alive.
             auto* stream = new MIMEStream(e, MIMEStream::kAddPart);
             e->AddPartFromStream(stream);
             delete stream;
         },
         {"104/3", "103/3"}},
        {"base64 leaf",
         [](MIMEEntity* e) {
             e->SetHeader("Content-Transfer-Encoding", "base64");
             e->AddPartFromBuffer(kData, 5);
         },
         [](MIMEEntity* e) {
             RecordingStream out;
             e->Write(&out);
         },
         {"136/3 base64", "138/3", "157/3"}},
        {"missing file",
         [&](MIMEEntity* e) { e->AddPartFromFile(missing.c_str()); },
         [](MIMEEntity* e) {
             RecordingStream out;
             // Adding the file raised no failure; it is reported here, on writing, as 140 at level
             // 1 with the code 2.
             e->Write(&out);
         },
         {"139/3 " + missing, "140/1 2"}},
        {"multipart with the given boundary",
         [](MIMEEntity* e) {
             e->SetHeader("Content-Type", "multipart/mixed");
             testing_support::SetMultipartType(e, "multipart/mixed", "B");
             e->AddPartFromBuffer(kData, 1);
             e->AddPartFromBuffer(kData, 2);
         },
         [](MIMEEntity* e) {
             RecordingStream out;
             // The boundary is reported once, then each part by its index, 0 and 1, each followed
             // by 138 and 157 for its body.
             e->Write(&out);
         },
         {"106/3", "135/3 B", "137/3 0", "138/3", "157/3", "137/3 1", "138/3", "157/3"}},
        {"stream-fed leaf and a failing push",
         [](MIMEEntity* e) { e->AddPartFromStream(new MIMEStream(e, MIMEStream::kAddPart)); },
         [](MIMEEntity* e) {
             // The callback's 9 is reported as 143 for this stream-fed body, while the buffer case
             // further down reports it as 141 and 119.
             e->EncodeToStream(&Fail9, nullptr);
             e->stream()->Write(kData, 1, 0);
             delete e->stream();
         },
         {"118/3", "142/3", "143/1 9"}},
        {"encode to a file that cannot be made", nullptr,
         [&](MIMEEntity* e) { e->EncodeToFile(noFolder.c_str()); },
         {"114/3 " + noFolder, "115/1 110"}},
        {"encode to a short buffer", [](MIMEEntity* e) { e->AddPartFromBuffer(kData, 5); },
         [](MIMEEntity* e) {
             uint8_t out[2];
             uint32_t length = 2;
             // The body alone has 5 bytes and there is room for 2, so the encode ends in 117 with
             // the code 234.
             e->EncodeToBuffer(out, &length);
         },
         {"116/3", "138/3", "157/3", "117/1 234"}},
        {"encode to a failing callback", [](MIMEEntity* e) { e->AddPartFromBuffer(kData, 5); },
         [](MIMEEntity* e) { e->EncodeToStream(&Fail9, nullptr); },
         {"118/3", "138/3", "141/1 9", "119/1 9"}},
        {"decode targets", nullptr,
         [](MIMEEntity* e) {
             e->DecodeToBuffer();
             e->DecodeToStream(DecodeCallbacks{});
         },
         {"121/3", "122/3"}},
        {"decode from a missing file", nullptr, [&](MIMEEntity* e) { e->DecodeFromFile(missing.c_str()); },
         {"144/3 " + missing, "145/1 2"}},
        {"decode from a buffer", nullptr, [](MIMEEntity* e) { e->DecodeFromBuffer(kData, 0); }, {"146/3"}},
    };
    for (const Case& c : cases) {
        EntityRef entity;
        if (c.setUp) c.setUp(entity.get());
        std::vector<std::string> events;
        {
            // The recorder listens only inside this block, so the release of the entity at the end
            // of the loop body adds nothing. The lines are copied out because they go with the
            // recorder.
            testing::EventLines recorder(IsEntityEvent);
            c.run(entity.get());
            events = recorder.lines;
        }
        EXPECT_EQ(events, c.expected) << c.name;
    }
}

TEST(EntityEventsTest, DefaultTypeAndGeneratedBoundaryAreReported) {
    EntityRef message;
    message->AddPartFromBuffer(kData, 1);
    message->AddPartFromBuffer(kData, 1);
    std::vector<std::string> events;
    {
        testing::EventLines recorder(IsEntityEvent);
        RecordingStream out;
        message->Write(&out);
        events = recorder.lines;
    }
    // The generated boundary is not known in advance, so it is read back from the field the writer
    // has set and then compared with what the events report.
    HeapString boundary;
    ASSERT_TRUE(message->FindField("Content-Type")->GetParameter("boundary", boundary));
    // Keeps the four accesses below in range. Events after these, such as those of the two parts,
    // are not checked here.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], "106/3");
    EXPECT_EQ(events[1], "107/2 multipart/mixed");
    EXPECT_EQ(events[2], std::string("108/2 ") + boundary.text());
    EXPECT_EQ(events[3], std::string("135/3 ") + boundary.text());
}

}  // namespace
}  // namespace qvmime
