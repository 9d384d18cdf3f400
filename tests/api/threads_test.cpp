// Different entity trees on different threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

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
        for (int r = 0; r < kRoundsPerThread; ++r) expected[t].push_back(OneRound(fixture, t * 100 + r));
    }
    std::vector<std::vector<std::string>> actual(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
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
