// Running out of memory inside the library never lets an exception cross
// the C interface: handle makers report MIMELIB_E_NO_MEMORY, other exports
// ERROR_OUTOFMEMORY. The failure is forced from outside by replacing the
// global allocation functions of this program, which the shared library's
// allocations reach on Linux (one shared C++ runtime). The Windows DLL
// carries its own runtime, which a test program cannot reach; there the
// same tests run in test_api_core, which links the exports statically.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "api_test_support.h"
#include "support/failing_allocator.h"

using namespace qvmime_test;

using qvmime::testing::FailingAllocations;
using qvmime::testing::FailingNthAllocation;

namespace {

bool DllCarriesItsOwnRuntime() {
#if defined(_WIN32) && !defined(QVMIME_TEST_STATIC_CORE)
    return true;
#else
    return false;
#endif
}

TEST(AllocationFailure, HandleMakersReturnNullWithNoMemory) {
    if (DllCarriesItsOwnRuntime()) GTEST_SKIP() << "the DLL's allocator cannot be reached from a test program";
    Entity entity;
    ASSERT_NE(entity.get(), nullptr);
    struct Case {
        const char* what;
        void* (*make)(QVMIME_HANDLE entity);
    };
    const Case cases[] = {
        {"QVMIMECreate", [](QVMIME_HANDLE) -> void* { return QVMIMECreate(); }},
        {"QVMIMEDecodeMessageFromStream", [](QVMIME_HANDLE e) -> void* { return QVMIMEDecodeMessageFromStream(e); }},
        {"QVMIMEAddPartFromStream", [](QVMIME_HANDLE e) -> void* { return QVMIMEAddPartFromStream(e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* made = nullptr;
        uint32_t code = 0;
        {
            FailingAllocations failing;
            made = c.make(entity);
            code = QVMIMEGetLastError();
        }
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(code, MIMELIB_E_NO_MEMORY);
    }
    // The entity is still whole and usable.
    QVMIME_U32 count = 0;
    EXPECT_EQ(QVMIMEGetPartCount(entity, &count), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(QVMIMEAddPartFromBuffer(entity, "x", 1), 1);
}

// Exports whose inside allocates: each fails cleanly, with ERROR_OUTOFMEMORY
// or the code it documents for an operation that could not be done, and
// the entity stays usable once memory is back.
TEST(AllocationFailure, OtherExportsFailWithACodeAndStayUsable) {
    if (DllCarriesItsOwnRuntime()) GTEST_SKIP() << "the DLL's allocator cannot be reached from a test program";
    static const char kMessage[] =
        "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n--b--\r\n";
    struct Case {
        const char* what;
        int (*call)(QVMIME_HANDLE entity);
        uint32_t ownCode;  // besides ERROR_OUTOFMEMORY
    };
    const Case cases[] = {
        {"QVMIMEEncodeMessageToBuffer",
         [](QVMIME_HANDLE e) {
             QVMIME_U32 length = 0;
             return QVMIMEEncodeMessageToBuffer(e, nullptr, &length);
         },
         QVMIME_ERROR_OUTOFMEMORY},
        {"QVMIMEEncodeMessageToStream",
         [](QVMIME_HANDLE e) {
             const MIMEEncodeCallbacks callbacks = {nullptr, nullptr, nullptr};
             return QVMIMEEncodeMessageToStream(e, &callbacks);
         },
         QVMIME_ERROR_OUTOFMEMORY},
        {"QVMIMEAddPartFromBuffer", [](QVMIME_HANDLE e) { return QVMIMEAddPartFromBuffer(e, "second", 6); },
         MIMELIB_E_ADD_PART},
        {"QVMIMEDecodeMessageFromBuffer",
         [](QVMIME_HANDLE e) {
             QVMIME_HANDLE fresh = QVMIMEDecodeMessageToBuffer(e) ? e : nullptr;
             return QVMIMEDecodeMessageFromBuffer(fresh, kMessage, sizeof kMessage - 1);
         },
         QVMIME_ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entity message;
        ASSERT_EQ(QVMIMEAddPartFromBuffer(message, "first", 5), 1);
        int result = 1;
        uint32_t code = 0;
        {
            FailingAllocations failing;
            result = c.call(message);
            code = QVMIMEGetLastError();
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(code == QVMIME_ERROR_OUTOFMEMORY || code == c.ownCode) << std::hex << code;
        EXPECT_EQ(QVMIMEAddPartFromBuffer(message, "third", 5), 1);
        QVMIME_U32 count = 0;
        EXPECT_EQ(QVMIMEGetPartCount(message, &count), 1);
    }
}

// Every allocation of a small decode and encode, one at a time, fails: the
// call either succeeds all the same (a text that could not be kept turns
// null) or fails with the code of a failed allocation; either way the entity
// still answers and encodes, and releasing it leaves nothing behind in the
// temporary directory (and, in the sanitizer build, no leak).
TEST(AllocationFailure, EveryAllocationOfADecodeOrEncodeMayFail) {
    if (DllCarriesItsOwnRuntime()) GTEST_SKIP() << "the DLL's allocator cannot be reached from a test program";
    static const char kMessage[] =
        "Subject: =?utf-8?B?SGk=?=\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "caf=C3=A9\r\n"
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "AAECAwQF\r\n"
        "--b--\r\n";
    // Each operation gets a fresh entity, prepared before the failures are
    // armed.
    struct Case {
        const char* what;
        void (*prepare)(QVMIME_HANDLE entity);
        int (*run)(QVMIME_HANDLE entity);
    };
    static char sink[1 << 16];  // the encode callback's output: no allocation of its own
    const Case cases[] = {
        {"decode into memory", [](QVMIME_HANDLE e) { QVMIMEDecodeMessageToBuffer(e); },
         [](QVMIME_HANDLE e) { return QVMIMEDecodeMessageFromBuffer(e, kMessage, sizeof kMessage - 1); }},
        {"decode into files", [](QVMIME_HANDLE e) { QVMIMEDecodeMessageToFile(e, nullptr); },
         [](QVMIME_HANDLE e) { return QVMIMEDecodeMessageFromBuffer(e, kMessage, sizeof kMessage - 1); }},
        {"decode by pushes",
         [](QVMIME_HANDLE e) { QVMIMEDecodeMessageToBuffer(e); },
         [](QVMIME_HANDLE e) {
             QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(e);
             if (stream == nullptr) return 0;
             QVMIME_U32 code = 0;
             for (size_t at = 0; code == 0 && at < sizeof kMessage - 1; at += 7) {
                 const size_t piece = std::min<size_t>(7, sizeof kMessage - 1 - at);
                 code = QVMIMEWriteStream(stream, kMessage + at, static_cast<QVMIME_U32>(piece),
                                          at + piece == sizeof kMessage - 1);
             }
             QVMIMEReleaseStream(stream);
             if (code != 0) QVMIMESetLastError(code);
             return code == 0 ? 1 : 0;
         }},
        {"encode into memory",
         [](QVMIME_HANDLE e) {
             QVMIMESetContentHeader(e, "Content-Type", "multipart/mixed");
             QVMIMESetContentHeaderParam(e, "Content-Type", "name", "a \"quoted\" value");
             QVMIMEAddPartFromBuffer(e, "first", 5);
             QVMIMEAddPartFromBuffer(e, kMessage, sizeof kMessage - 1);
             QVMIME_HANDLE part = QVMIMEGetPartEx(e, 1);
             QVMIMESetContentHeader(part, "Content-Transfer-Encoding", "base64");
             QVMIMERelease(part);
         },
         [](QVMIME_HANDLE e) {
             QVMIME_U32 length = 0;
             return QVMIMEEncodeMessageToBuffer(e, nullptr, &length);
         }},
        {"encode to a callback",
         [](QVMIME_HANDLE e) {
             QVMIMESetContentHeader(e, "Content-Type", "multipart/mixed");
             QVMIMEAddPartFromBuffer(e, "first", 5);
             QVMIMEAddPartFromBuffer(e, kMessage, sizeof kMessage - 1);
             QVMIME_HANDLE part = QVMIMEGetPartEx(e, 0);
             QVMIMESetContentHeader(part, "Content-Transfer-Encoding", "quoted-printable");
             QVMIMERelease(part);
         },
         [](QVMIME_HANDLE e) {
             static size_t used = 0;
             used = 0;
             const MIMEEncodeCallbacks callbacks = {
                 nullptr,
                 [](void*, QVMIME_HANDLE, const QVMIME_BYTE* data, QVMIME_U32 length, QVMIME_U32) -> QVMIME_U32 {
                     const size_t n = std::min<size_t>(length, sizeof sink - used);
                     if (n > 0) std::memcpy(sink + used, data, n);
                     used += n;
                     return 0;
                 },
                 nullptr};
             return QVMIMEEncodeMessageToStream(e, &callbacks);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory temporary;
        bool completed = false;
        for (long n = 1; !completed; ++n) {
            SCOPED_TRACE("failing allocation " + std::to_string(n));
            QVMIME_HANDLE entity = QVMIMECreate();
            ASSERT_NE(entity, nullptr);
            c.prepare(entity);
            int result = 0;
            uint32_t code = 0;
            {
                FailingNthAllocation failing(n);
                QVMIMESetLastError(0);
                result = c.run(entity);
                code = QVMIMEGetLastError();
                completed = !FailingNthAllocation::Reached();
            }
            if (completed) {
                EXPECT_EQ(result, 1) << "without a failure the operation succeeds";
            } else if (result == 0) {
                // A part whose file or sink could not be made is refused.
                EXPECT_TRUE(code == QVMIME_ERROR_OUTOFMEMORY || code == QVMIME_ERROR_NOT_ENOUGH_MEMORY ||
                            code == MIMELIB_E_NO_MEMORY || code == MIMELIB_E_CALLBACK_REFUSED)
                    << std::hex << code;
            }
            DescribeTree(entity);
            QVMIME_U32 length = 0;
            QVMIMEEncodeMessageToBuffer(entity, nullptr, &length);
            QVMIMERelease(entity);
            ASSERT_EQ(temporary.Leftovers(), "") << "result " << result << ", code " << std::hex << code;
        }
    }
}

// One allocation failing anywhere from the choice of the library's own
// folder to the release of the message: nothing stays in the temporary
// directory, neither a reserved name nor the folder with its bodies.
TEST(AllocationFailure, NoFailingAllocationLeavesFilesInTheTemporaryDirectory) {
    if (DllCarriesItsOwnRuntime()) GTEST_SKIP() << "the DLL's allocator cannot be reached from a test program";
    static const char kMessage[] =
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nfirst body\r\n"
        "--b\r\nContent-Transfer-Encoding: base64\r\n\r\nc2Vjb25kIGJvZHk=\r\n"
        "--b--\r\n";
    TemporaryDirectory temporary;
    bool completed = false;
    for (long n = 1; !completed; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        {
            FailingNthAllocation failing(n);
            QVMIME_HANDLE entity = QVMIMECreate();
            if (entity != nullptr) {
                QVMIMEDecodeMessageToFile(entity, nullptr);
                QVMIMEDecodeMessageFromBuffer(entity, kMessage, sizeof kMessage - 1);
                QVMIMERelease(entity);
            }
            completed = !FailingNthAllocation::Reached();
        }
        ASSERT_EQ(temporary.Leftovers(), "");
    }
}

// A tree far deeper than the call stack allows, built through the exports
// below a message decoded into a folder of its own, so that releasing it
// walks the whole tree to close the part files before the folder goes.
// Encodes whose allocations fail from some point along the writer's walk on
// fail with the code of a failed allocation (a memory encode stays failed,
// as any failed one does); the release, with every allocation failing,
// still deletes every level.
TEST(AllocationFailure, TreeOfAHundredThousandLevelsEncodesAndReleasesWhileAllocationsFail) {
    if (DllCarriesItsOwnRuntime()) GTEST_SKIP() << "the DLL's allocator cannot be reached from a test program";
    constexpr uint32_t kDepth = 100000;
    static const char kMessage[] = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b--\r\n";
    ScratchFolder output;
    const std::string file = output.File("deep.eml");
    QVMIME_HANDLE message = QVMIMECreate();
    ASSERT_TRUE(QVMIMEDecodeMessageToFile(message, nullptr));
    ASSERT_TRUE(QVMIMEDecodeMessageFromBuffer(message, kMessage, sizeof kMessage - 1));
    ASSERT_TRUE(AddDeepChain(message, kDepth));
    const auto outOfMemory = [](uint32_t code) {
        return code == QVMIME_ERROR_OUTOFMEMORY || code == QVMIME_ERROR_NOT_ENOUGH_MEMORY;
    };
    // From the first allocation, from one near the top and from one deep
    // down (an encode allocates at least a boundary for every level).
    for (const long allowed : {0L, 1000L, static_cast<long>(kDepth)}) {
        SCOPED_TRACE("allocations before the failures: " + std::to_string(allowed));
        qvmime::testing::gAllocationsBeforeFailure = allowed;
        const int result = QVMIMEEncodeMessageToFile(message, file.c_str());
        const uint32_t code = QVMIMEGetLastError();
        qvmime::testing::gAllocationsBeforeFailure = -1;
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(outOfMemory(code)) << std::hex << code;
    }
    qvmime::testing::gAllocationsBeforeFailure = kDepth;
    QVMIME_U32 length = 0;
    const int inMemory = QVMIMEEncodeMessageToBuffer(message, nullptr, &length);
    const uint32_t memoryCode = QVMIMEGetLastError();
    qvmime::testing::gAllocationsBeforeFailure = -1;
    EXPECT_EQ(inMemory, 0);
    EXPECT_TRUE(outOfMemory(memoryCode)) << std::hex << memoryCode;
    EXPECT_EQ(QVMIMEEncodeMessageToBuffer(message, nullptr, &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), memoryCode);
    // With memory back, the file gets the whole tree.
    ASSERT_TRUE(QVMIMEEncodeMessageToFile(message, file.c_str()));
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("\r\n\r\nfirst\r\n--b\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\ndeepest\r\n--"), std::string::npos);
    size_t closings = 0;
    for (size_t at = text.find("--\r\n"); at != std::string::npos; at = text.find("--\r\n", at + 4)) ++closings;
    EXPECT_EQ(closings, kDepth);  // the message and every level but the text part
    // The walks of the release need no memory. Deleting the library's
    // folder does (its paths are made on the way): with none at all the
    // folder stays, and the test removes it.
    char firstBody[260] = {};
    {
        Entity first(QVMIMEGetPartEx(message, 0));
        ASSERT_EQ(QVMIMEGetPartToFile(first, firstBody), 1);
    }
    {
        FailingAllocations failing;
        QVMIMERelease(message);
    }
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(firstBody).parent_path(), ignored);
}

}  // namespace
