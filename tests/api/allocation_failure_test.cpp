// Running out of memory inside the library never lets an exception cross
// the C interface: handle makers report MIMELIB_E_NO_MEMORY, other exports
// ERROR_OUTOFMEMORY. The failure is forced from outside by replacing the
// global allocation functions of this program, which the shared library's
// allocations reach on Linux (one shared C++ runtime). The Windows DLL
// carries its own runtime, which a test program cannot reach.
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
#ifdef _WIN32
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

TEST(AllocationFailure, OtherExportsFailWithOutOfMemoryAndStayUsable) {
    if (DllCarriesItsOwnRuntime()) GTEST_SKIP() << "the DLL's allocator cannot be reached from a test program";
    Entity message;
    ASSERT_EQ(QVMIMEAddPartFromBuffer(message, "first", 5), 1);
    int result = 1;
    uint32_t code = 0;
    {
        FailingAllocations failing;
        QVMIME_U32 length = 0;
        // Making the memory sink of the encoding needs an allocation.
        result = QVMIMEEncodeMessageToBuffer(message, nullptr, &length);
        code = QVMIMEGetLastError();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code, QVMIME_ERROR_OUTOFMEMORY);
    {
        FailingAllocations failing;
        result = QVMIMEAddPartFromBuffer(message, "second", 6);
        code = QVMIMEGetLastError();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code, QVMIME_ERROR_OUTOFMEMORY);
    // Once memory is back, the same entity still works.
    EXPECT_EQ(QVMIMEAddPartFromBuffer(message, "third", 5), 1);
    uint32_t encodeCode = 1;
    EncodeToString(message, &encodeCode);
    EXPECT_EQ(encodeCode, 0u);
}

}  // namespace
