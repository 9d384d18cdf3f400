// Running out of memory inside the library never lets an exception cross
// the C interface: handle makers report MIMELIB_E_NO_MEMORY, other exports
// ERROR_OUTOFMEMORY. The failure is forced from outside by replacing the
// global allocation functions of this program, which the shared library's
// allocations reach on Linux (one shared C++ runtime). The Windows DLL
// carries its own runtime, which a test program cannot reach; there the
// same tests run in test_api_core, which links the exports statically.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

// While positive, allocations on the thread that armed it fail.
thread_local int failAllocations = 0;

class FailingAllocations {
public:
    FailingAllocations() { failAllocations = 1; }
    ~FailingAllocations() { failAllocations = 0; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace

void* operator new(std::size_t size) {
    if (failAllocations > 0) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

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

}  // namespace
