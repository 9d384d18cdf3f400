// Adding content, part kinds and their errors, part handles, and content
// handed back as files and bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

// Two leaf parts whose decoded sizes the tests rely on. The line break before each boundary line
// belongs to the boundary, so the text body is exactly 10 bytes. The base64 body "AAECAw=="
// decodes to the four bytes 00 01 02 03, which begin with a zero byte and so can't be compared as
// a C string.
const char kTwoParts[] =
    "Content-Type: multipart/mixed; boundary=\"sep\"\r\n"
    "\r\n"
    "--sep\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "0123456789\r\n"
    "--sep\r\n"
    "Content-Type: application/octet-stream\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAECAw==\r\n"
    "--sep--\r\n";

// Runs both content queries on a fresh entity for each row. A part handed over as a path answers
// the file query, one handed over as memory answers the buffer query, and the refused query names
// the kind the entity really has.
TEST(PartKinds, EveryKindAnswersTheContentQueriesWithItsCode) {
    ScratchFolder folder;
    const std::string file = folder.File("added.txt");
    WriteFile(file, "file content");
    // Static storage lets the lambdas below name this array without capturing it. A lambda with a
    // capture would not convert to the plain function pointer in Case.
    static const char kBytes[] = "buffer content";

    struct Case {
        const char* kind;
        void (*prepare)(QVMIME_HANDLE entity, const std::string& file);
        // 0 stands for two expectations at once: the call returns 1, and the last error keeps the
        // marker set just before it.
        uint32_t toFile;    // code of QVMIMEGetPartToFile, 0 for success
        uint32_t toBuffer;  // code of QVMIMEGetPartToBuffer
    };
    const Case cases[] = {
        {"none", [](QVMIME_HANDLE, const std::string&) {}, MIMELIB_E_NO_CONTENT, MIMELIB_E_NO_CONTENT},
        {"file", [](QVMIME_HANDLE e, const std::string& f) { ASSERT_EQ(QVMIMEAddPartFromFile(e, f.c_str()), 1); },
         0, MIMELIB_E_PART_IS_FILE},
        {"buffer",
         [](QVMIME_HANDLE e, const std::string&) { ASSERT_EQ(QVMIMEAddPartFromBuffer(e, kBytes, 14), 1); },
         MIMELIB_E_PART_IS_BUFFER, 0},
        {"stream",
         [](QVMIME_HANDLE e, const std::string&) {
             QVMIME_STREAM stream = QVMIMEAddPartFromStream(e);
             ASSERT_NE(stream, nullptr);
             // Releasing the stream at once doesn't change the kind: both queries still answer
             // with the stream code.
             QVMIMEReleaseStream(stream);
         },
         MIMELIB_E_PART_IS_STREAM, MIMELIB_E_PART_IS_STREAM},
        {"multipart",
         [](QVMIME_HANDLE e, const std::string& f) {
             // Either call alone would give the buffer or file kind of the rows above. It is the
             // second content that makes the entity multipart.
             ASSERT_EQ(QVMIMEAddPartFromBuffer(e, kBytes, 14), 1);
             ASSERT_EQ(QVMIMEAddPartFromFile(e, f.c_str()), 1);
         },
         MIMELIB_E_PART_IS_MULTIPART, MIMELIB_E_PART_IS_MULTIPART},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Entity entity;
        c.prepare(entity, file);
        char path[261] = "";
        MarkLastError();
        EXPECT_EQ(QVMIMEGetPartToFile(entity, path), c.toFile == 0 ? 1 : 0);
        EXPECT_EQ(QVMIMEGetLastError(), c.toFile == 0 ? kUntouched : c.toFile);
        if (c.toFile == 0) EXPECT_EQ(std::string(path), file);
        char bytes[32];
        QVMIME_U32 length = sizeof bytes;
        // Marked again because the file query may have left its own code, which would hide whether
        // this call touched the last error.
        MarkLastError();
        EXPECT_EQ(QVMIMEGetPartToBuffer(entity, bytes, &length), c.toBuffer == 0 ? 1 : 0);
        EXPECT_EQ(QVMIMEGetLastError(), c.toBuffer == 0 ? kUntouched : c.toBuffer);
    }
}

// An entity without parts counts itself, so the count is 1 although there is no part 0 to fetch. A
// count of 1 therefore doesn't prove that QVMIMEGetPartEx will succeed.
TEST(PartKinds, NewEntityIsOnePartWithoutParts) {
    Entity entity;
    QVMIME_U32 count = 0;
    ASSERT_EQ(QVMIMEGetPartCount(entity, &count), 1);
    EXPECT_EQ(count, 1u);
    // The count pointer is optional; null still reports success.
    EXPECT_EQ(QVMIMEGetPartCount(entity, nullptr), 1);
    EXPECT_EQ(QVMIMEGetPartEx(entity, 0), nullptr);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NOT_MULTIPART);
}

// The first content is the entity's own body and can be read from it directly. The second one
// turns the entity into a container, and the earlier body then appears as part 0, ahead of the new
// part.
TEST(PartContent, SecondContentMakesTheEntityMultipart) {
    ScratchFolder folder;
    const std::string file = folder.File("second.bin");
    WriteFile(file, "x");
    Entity entity;
    static const char kBytes[] = "0123456789";
    ASSERT_EQ(QVMIMEAddPartFromBuffer(entity, kBytes, 10), 1);
    QVMIME_U32 count = 0;
    QVMIMEGetPartCount(entity, &count);
    EXPECT_EQ(count, 1u);
    QVMIME_U32 length = 0;
    // A null buffer with length 0 asks for the size and copies nothing.
    ASSERT_EQ(QVMIMEGetPartToBuffer(entity, nullptr, &length), 1);
    EXPECT_EQ(length, 10u);

    ASSERT_EQ(QVMIMEAddPartFromFile(entity, file.c_str()), 1);
    QVMIMEGetPartCount(entity, &count);
    EXPECT_EQ(count, 2u);
    Entity first(QVMIMEGetPartEx(entity, 0));
    Entity second(QVMIMEGetPartEx(entity, 1));
    ASSERT_NE(first.get(), nullptr);
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(PartBody(first), "0123456789");
    char path[261] = "";
    ASSERT_EQ(QVMIMEGetPartToFile(second, path), 1);
    EXPECT_EQ(std::string(path), file);
    // Index 2 is one past the end of two parts. The code differs from the one an entity with no
    // parts gives, so callers can tell the two cases apart.
    EXPECT_EQ(QVMIMEGetPartEx(entity, 2), nullptr);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_PART);
}

// The length that comes back depends on where the body lives. With room for 4 of 10 bytes, memory
// added by the caller reports 10, while a decoded body reports the 4 bytes copied, so a caller
// can't use one rule for spotting a short copy.
TEST(PartContent, CallersBufferReportsItsStoredLengthDecodedMemoryTheBytesCopied) {
    static const char kBytes[] = "0123456789";
    Entity added;
    ASSERT_EQ(QVMIMEAddPartFromBuffer(added, kBytes, 10), 1);
    char small[8] = "#######";
    QVMIME_U32 length = 4;
    ASSERT_EQ(QVMIMEGetPartToBuffer(added, small, &length), 1);
    EXPECT_EQ(length, 10u);
    // Four copied bytes and an untouched fifth show that the copy stops at the given room and adds
    // no terminator.
    EXPECT_EQ(std::string(small, 5), "0123#");

    QVMIME_HANDLE decoded = DecodeBuffer(kTwoParts);
    ASSERT_NE(decoded, nullptr);
    Entity message(decoded);
    Entity part(QVMIMEGetPartEx(message, 0));
    std::strcpy(small, "#######");
    length = 4;
    ASSERT_EQ(QVMIMEGetPartToBuffer(part, small, &length), 1);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(small, 5), "0123#");
    // With a null buffer a decoded body reports its full size too, so asking first is the way to
    // learn it.
    length = 0;
    ASSERT_EQ(QVMIMEGetPartToBuffer(part, nullptr, &length), 1);
    EXPECT_EQ(length, 10u);
    Entity binary(QVMIMEGetPartEx(message, 1));
    EXPECT_EQ(PartBody(binary), std::string("\x00\x01\x02\x03", 4));

    EXPECT_EQ(QVMIMEGetPartToBuffer(part, small, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_HANDLE);
    // The part's kind is checked before the pointer: a null path on a memory part gives the kind
    // code, while on a file part it gives the invalid handle code, as the next test shows.
    EXPECT_EQ(QVMIMEGetPartToFile(part, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_PART_IS_BUFFER);
}

TEST(PartContent, GetPartToFileWithNullBufferFailsWith6) {
    Entity entity;
    // No such file is created here, so adding a part by path doesn't need the file to exist.
    ASSERT_EQ(QVMIMEAddPartFromFile(entity, "some.file"), 1);
    EXPECT_EQ(QVMIMEGetPartToFile(entity, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_HANDLE);
}

TEST(PartContent, PathTooLongForTheBufferIsRefusedWithoutWritingPastIt) {
    struct Case {
        size_t pathLength;
        bool fits;
    };
    // The limit is 260 bytes with the terminator: 259 characters need 260 and fit, 260 characters
    // need 261 and are refused.
    const Case cases[] = {{259, true}, {260, false}, {400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathLength);
        const std::string path(c.pathLength, 'p');
        Entity entity;
        ASSERT_EQ(QVMIMEAddPartFromFile(entity, path.c_str()), 1);
        // The 16 bytes after the 260 are a guard area. They must still hold '#' afterwards,
        // whether the path was accepted or refused.
        char buffer[260 + 16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(QVMIMEGetPartToFile(entity, buffer), c.fits ? 1 : 0);
        if (c.fits) {
            EXPECT_EQ(std::string(buffer), path);
        } else {
            EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
        }
        EXPECT_EQ(std::string(buffer + 260, 16), std::string(16, '#'));
    }
}

TEST(PartDescription, GivesFileNameWholePathLengthMultipartFlagAndType) {
    ScratchFolder folder;
    Entity message;
    // The target folder has to be set before the message is decoded, so that the bodies go to
    // files and the parts can give a path.
    ASSERT_EQ(QVMIMEDecodeMessageToFile(message, folder.path().string().c_str()), 1);
    ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(message, kTwoParts, sizeof kTwoParts - 1), 1);
    Entity part(QVMIMEGetPartEx(message, 0));
    char path[261] = "";
    ASSERT_EQ(QVMIMEGetPartToFile(part, path), 1);
    const std::string fullPath = path;
    const std::string fileName = std::filesystem::path(fullPath).filename().string();
    // rfind with position 0 can match at the very start only, so this is a prefix test.
    EXPECT_EQ(fileName.rfind("qv", 0), 0u);
    EXPECT_EQ(ReadFile(fullPath), "0123456789");

    char name[261] = "";
    char type[32] = "";
    char subtype[32] = "";
    QVMIME_U32 nameLength = sizeof name;
    QVMIME_U32 typeLength = sizeof type;
    QVMIME_U32 subtypeLength = sizeof subtype;
    // 7 is neither of the two flag values, so a call that leaves the flag alone is noticed.
    QVMIME_U32 isMultipart = 7;
    ASSERT_EQ(QVMIMEGetPart(message, 0, name, &nameLength, &isMultipart, type, &typeLength, subtype, &subtypeLength),
              1);
    EXPECT_EQ(std::string(name), fileName);
    // The buffer receives the bare file name, but the length is that of the whole path, without a
    // terminator. It can't be used as the length of the text in the buffer.
    EXPECT_EQ(nameLength, fullPath.size());
    // The flag describes the handle passed in, here the message, and not the part chosen by the
    // index.
    EXPECT_EQ(isMultipart, 1u);
    EXPECT_STREQ(type, "text");
    EXPECT_STREQ(subtype, "plain");
    // Unlike the name length, these two count the terminator: "text" gives 4 + 1 = 5 and "plain"
    // gives 5 + 1 = 6.
    EXPECT_EQ(typeLength, 5u);
    EXPECT_EQ(subtypeLength, 6u);

    // The part handle itself: not multipart, and the index is not used.
    isMultipart = 7;
    nameLength = sizeof name;
    ASSERT_EQ(QVMIMEGetPart(part, 5, name, &nameLength, &isMultipart, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(isMultipart, 0u);
    EXPECT_EQ(QVMIMEGetPart(message, 2, name, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_PART);
}

TEST(PartDescription, NameBufferTooSmallGetsATruncatedNameAndNothingPastIt) {
#ifdef _WIN32
    const char kSeparator[] = "\\";
#else
    const char kSeparator[] = "/";
#endif
    const std::string path = std::string("folder") + kSeparator + "attachment.bin";
    Entity entity;
    ASSERT_EQ(QVMIMEAddPartFromFile(entity, path.c_str()), 1);
    struct Case {
        QVMIME_U32 room;
        const char* name;
    };
    // The name has 14 characters, so 15 bytes hold it whole. Room for 14 leaves 13 characters and
    // the terminator, room for 1 just the terminator, and room for 0 leaves the buffer as it was.
    const Case cases[] = {{32, "attachment.bin"}, {15, "attachment.bin"}, {14, "attachment.bi"}, {1, ""}, {0, "#"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        // Ends the fill so that the string comparison below stops inside the buffer even if the
        // call writes nothing.
        buffer[sizeof buffer - 1] = '\0';
        QVMIME_U32 nameLength = c.room;
        ASSERT_EQ(QVMIMEGetPart(entity, 0, buffer, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        // Truncation doesn't change the reported length: "folder", the separator and the name give
        // 6 + 1 + 14 = 21 in each row.
        EXPECT_EQ(nameLength, path.size());
        if (c.room > 0) {
            EXPECT_STREQ(buffer, c.name);
        }
        // Compares the bytes from the end of the given room up to the closing zero. For room 14
        // these are 39 - 14 = 25 bytes.
        EXPECT_EQ(std::string(buffer + c.room, sizeof buffer - 1 - c.room), std::string(sizeof buffer - 1 - c.room, '#'));
    }
    // A path that names no file (empty, or ending in a separator) gives an
    // empty name, still terminated.
    for (const std::string& noName : {std::string(), std::string("folder") + kSeparator}) {
        SCOPED_TRACE(noName);
        Entity folderOnly;
        ASSERT_EQ(QVMIMEAddPartFromFile(folderOnly, noName.c_str()), 1);
        char buffer[8] = "#######";
        QVMIME_U32 nameLength = sizeof buffer;
        ASSERT_EQ(QVMIMEGetPart(folderOnly, 0, buffer, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_STREQ(buffer, "");
        // The length still covers the path: 0 for the empty one and 7 for the folder with its
        // separator.
        EXPECT_EQ(nameLength, noName.size());
    }
    // Not a file part.
    Entity memory;
    ASSERT_EQ(QVMIMEAddPartFromBuffer(memory, "x", 1), 1);
    QVMIME_U32 nameLength = 0;
    EXPECT_EQ(QVMIMEGetPart(memory, 0, nullptr, &nameLength, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NO_CONTENT);
}

// Builds root, child and grandchild, then tries each link that would close a loop. A refused link
// must fail with its code and also leave the parent's count as it was.
TEST(AddPart, TakesAReferenceAndRefusesDuplicatesAndCycles) {
    Entity root;
    Entity child;
    Entity grandchild;
    ASSERT_EQ(QVMIMEAddPart(root, child), 1);
    ASSERT_EQ(QVMIMEAddPart(child, grandchild), 1);
    QVMIME_U32 count = 0;
    QVMIMEGetPartCount(root, &count);
    ASSERT_EQ(count, 1u);

    // Adding the same entity again changes nothing.
    QVMIMEAddPart(root, child);
    // The return value of the repeated add is not checked here; what counts is that the child
    // isn't listed twice.
    QVMIMEGetPartCount(root, &count);
    EXPECT_EQ(count, 1u);

    struct Case {
        const char* what;
        QVMIME_HANDLE parent;
        QVMIME_HANDLE part;
    };
    const Case cycles[] = {
        {"itself", root, root},
        {"its parent", child, root},
        {"its grandparent", grandchild, root},
        {"a parent below", grandchild, child},
    };
    for (const Case& c : cycles) {
        SCOPED_TRACE(c.what);
        QVMIME_U32 before = 0;
        // A parent without parts counts itself, so the grandchild rows start from 1 and not 0.
        // Comparing before and after works for both kinds of parent.
        QVMIMEGetPartCount(c.parent, &before);
        EXPECT_EQ(QVMIMEAddPart(c.parent, c.part), 0);
        EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_ADD_PART);
        QVMIME_U32 after = 0;
        QVMIMEGetPartCount(c.parent, &after);
        EXPECT_EQ(after, before);
    }
    // The tree still encodes: no cycle was made.
    uint32_t code = 1;
    EncodeToString(root, &code);
    EXPECT_EQ(code, 0u);
}

TEST(AddPart, PartStaysAliveAfterTheCallersRelease) {
    Entity root;
    QVMIME_HANDLE part = QVMIMECreate();
    ASSERT_EQ(QVMIMEAddPartFromBuffer(part, "kept", 4), 1);
    ASSERT_EQ(QVMIMEAddPart(root, part), 1);
    // From here on the reference taken by QVMIMEAddPart is what keeps the part alive; the body
    // must still be readable through a new handle.
    QVMIMERelease(part);
    Entity again(QVMIMEGetPartEx(root, 0));
    ASSERT_NE(again.get(), nullptr);
    EXPECT_EQ(PartBody(again), "kept");
}

}  // namespace
