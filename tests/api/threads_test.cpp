// Different entity trees on different threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

// Checks that entity trees worked on by separate threads give the results a single thread gives.
// Two round functions turn a fixture and a salt into one string that holds what the library
// produced, or a marker for the step that failed. Two tests run the rounds one after another for
// the expected strings, repeat the same salts on parallel threads and compare after joining. The
// last test checks that the last error value is kept per thread.
constexpr int kThreads = 8;
constexpr int kRoundsPerThread = 20;

// One round: decode the fixture into memory and into files, build a message
// of its own and encode it; the result describes all of it. Generated
// boundaries may differ between runs, so the encoded message is described by
// decoding it again.
std::string OneRound(const std::string& fixture, int salt) {
    std::string result;
    {
        QVMIME_HANDLE decoded = DecodeBuffer(fixture);
        if (decoded == nullptr) return "<decode failed>";
        Entity message(decoded);
        result += DescribeTree(message);
    }
    {
        Entity message;
        QVMIME_U32 parts = 0;
        QVMIME_U32 headers = 0;
        ScratchFolder folder;
        const std::string source = folder.File("in.eml");
        WriteFile(source, fixture);
        if (!QVMIMEDecodeMessage(message, source.c_str(), nullptr, &parts, &headers)) return "<file decode failed>";
        result += "file parts " + std::to_string(parts) + " headers " + std::to_string(headers) + "\n";
    }
    Entity built;
    const std::string subject = "round " + std::to_string(salt);
    // Length and letter both follow the salt, so data picked up from another round would show:
    // salt 27 gives 1027 times 'b', salt 305 gives 1305 times 't'.
    const std::string body(static_cast<size_t>(1000 + salt), static_cast<char>('a' + salt % 26));
    QVMIMESetContentHeader(built, "Subject", subject.c_str());
    QVMIMESetContentHeader(built, "Content-Type", "multipart/mixed");
    QVMIMEAddPartFromBuffer(built, body.data(), static_cast<QVMIME_U32>(body.size()));
    QVMIMEAddPartFromBuffer(built, fixture.data(), static_cast<QVMIME_U32>(fixture.size()));
    uint32_t code = 0;
    const std::string encoded = EncodeToString(built, &code);
    if (code != 0) return "<encode failed>";
    QVMIME_HANDLE again = DecodeBuffer(encoded);
    if (again == nullptr) return "<re-decode failed>";
    Entity reread(again);
    result += DescribeTree(reread);
    return result;
}

TEST(Threads, EightThreadsOnTheirOwnTreesGiveTheSameResultsAsOne) {
    const std::string fixture = TestData("multipart-related-mhtml.txt");
    ASSERT_FALSE(fixture.empty());
    std::vector<std::vector<std::string>> expected(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Salts stay distinct while a thread runs at most 100 rounds: thread 3, round 5 gets 305,
        // but thread 0, round 100 would share its salt with thread 1, round 0.
        for (int r = 0; r < kRoundsPerThread; ++r) expected[t].push_back(OneRound(fixture, t * 100 + r));
    }
    std::vector<std::vector<std::string>> actual(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below. Each thread grows only its
        // own inner vector and the outer one already has its final size, so no lock is needed.
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRoundsPerThread; ++r) actual[t].push_back(OneRound(fixture, t * 100 + r));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(actual[t], expected[t]);
    }
}

// Pushes in pieces of the sizes a seed picks.
uint32_t PushInPieces(QVMIME_STREAM stream, const std::string& bytes, uint32_t seed) {
    // Empty input still makes one call, of length 0 with the end flag set, because the loop tests
    // its condition last.
    uint32_t code = 0;
    size_t at = 0;
    do {
        seed = seed * 1103515245u + 12345u;
        // Each piece is 1 to 97 bytes, cut down to what is left. Seed 0 becomes 12345, whose upper
        // bits are 0, so the first piece is 1 byte; seed 1 becomes 1103527590, which shifts to
        // 16838, remainder 57, so 58 bytes.
        const size_t piece = std::min<size_t>(1 + (seed >> 16) % 97, bytes.size() - at);
        const bool last = at + piece == bytes.size();
        code = QVMIMEWriteStream(stream, bytes.data() + at, static_cast<QVMIME_U32>(piece), last ? 1 : 0);
        at += piece;
        if (last) break;
    } while (code == 0);
    return code;
}

// Hands the callbacks' context on as the part's context, so that Append receives the same string
// for each part.
QVMIME_U32 QVMIME_CALL OpenPart(void* context, QVMIME_HANDLE, void** partContext) {
    *partContext = context;
    return 1;
}
QVMIME_U32 QVMIME_CALL Append(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data, QVMIME_U32 length,
                              QVMIME_U32 end) {
    auto* out = static_cast<std::string*>(context);
    out->append(reinterpret_cast<const char*>(data), length);
    // The mark shows where an end was reported, so bodies split or joined wrongly differ even if
    // their bytes run together the same.
    if (end != 0) *out += "|";
    return 0;
}

// One round of the push interfaces: the fixture pushed in pieces into
// memory and to callbacks, and a message with two stream-fed parts encoded
// to a callback while its parts are pushed; the result describes all of it.
std::string OnePushRound(const std::string& fixture, uint32_t salt) {
    std::string result;
    {
        Entity message;
        QVMIMEDecodeMessageToBuffer(message);
        QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(message);
        const uint32_t code = PushInPieces(stream, fixture, salt);
        QVMIMEReleaseStream(stream);
        if (code != 0) return "<push decode failed>";
        result += DescribeTree(message);
    }
    {
        Entity message;
        std::string bodies;
        const MIMEDecodeCallbacks callbacks = {nullptr, nullptr, OpenPart, Append, &bodies};
        QVMIMEDecodeMessageToStream(message, &callbacks);
        QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(message);
        // Another seed than above cuts the same fixture at other places.
        const uint32_t code = PushInPieces(stream, fixture, salt + 1);
        QVMIMEReleaseStream(stream);
        if (code != 0) return "<callback decode failed>";
        result += bodies + "\n";
    }
    Entity built;
    QVMIMESetContentHeader(built, "Content-Type", "multipart/mixed");
    // A boundary fixed by the salt lets the encoded text itself be compared, without the second
    // decode OneRound needs.
    QVMIMESetContentHeaderParam(built, "Content-Type", "boundary", ("b" + std::to_string(salt)).c_str());
    QVMIME_STREAM first = QVMIMEAddPartFromStream(built);
    QVMIMEAddPartFromBuffer(built, fixture.data(), static_cast<QVMIME_U32>(fixture.size()));
    QVMIME_STREAM second = QVMIMEAddPartFromStream(built);
    {
        // Index 2 is the second stream's part: the first stream took 0 and the buffer 1.
        Entity part(QVMIMEGetPartEx(built, 2));
        QVMIMESetContentHeader(part, "Content-Transfer-Encoding", "base64");
    }
    std::string encoded;
    const MIMEEncodeCallbacks callbacks = {nullptr, Append, &encoded};
    const std::string body(static_cast<size_t>(500 + salt % 1000), static_cast<char>('a' + salt % 26));
    // The order of these operands matters. Encoding starts first and must report pending, as
    // neither stream has data yet; ending the first stream still leaves it pending on the second;
    // ending the second must give 0. A mismatch skips the remaining steps.
    if (QVMIMEEncodeMessageToStream(built, &callbacks) != 0 || QVMIMEGetLastError() != MIMELIB_S_PENDING ||
        PushInPieces(first, body, salt) != MIMELIB_S_PENDING || PushInPieces(second, fixture, salt) != 0) {
        result += "<stream encode failed>";
    }
    QVMIMEReleaseStream(first);
    QVMIMEReleaseStream(second);
    result += encoded;
    return result;
}

TEST(Threads, SixteenThreadsPushingDecodingAndEncodingAtOnceGiveTheSingleThreadResults) {
    constexpr int kPushThreads = 16;
    constexpr int kPushRounds = 12;
    const std::string fixture = TestData("multipart-related-mhtml.txt");
    ASSERT_FALSE(fixture.empty());
    // Every other round also runs the decode and encode round of the test
    // above.
    const auto round = [&fixture](int t, int r) {
        std::string result = OnePushRound(fixture, static_cast<uint32_t>(t * 1000 + r));
        if (r % 2 == 0) result += OneRound(fixture, t * 100 + r);
        return result;
    };
    std::vector<std::vector<std::string>> expected(kPushThreads);
    for (int t = 0; t < kPushThreads; ++t) {
        for (int r = 0; r < kPushRounds; ++r) {
            expected[t].push_back(round(t, r));
            // A round that failed the same way in both runs would compare equal, so the markers,
            // which share this ending, are ruled out here.
            ASSERT_EQ(expected[t].back().find(" failed>"), std::string::npos) << expected[t].back();
        }
    }
    std::vector<std::vector<std::string>> actual(kPushThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kPushThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kPushRounds; ++r) actual[t].push_back(round(t, r));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kPushThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(actual[t], expected[t]);
    }
}

TEST(Threads, LastErrorValueBelongsToEachThread) {
    std::vector<uint32_t> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Entity entity;
            // Alternate two failures with different codes.
            if (t % 2 == 0) {
                QVMIMEGetPartEx(entity, 0);
            } else {
                QVMIMEGetContentHeaderValueEx(entity, "Missing", nullptr, nullptr);
            }
            // Gives other threads a chance to fail with the other code between this thread's
            // failure and its read; a value shared by all threads could then show up as the wrong
            // code.
            std::this_thread::yield();
            seen[t] = QVMIMEGetLastError();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], t % 2 == 0 ? MIMELIB_E_NOT_MULTIPART : MIMELIB_E_NO_HEADER) << t;
    }
}

}  // namespace
