// Encoding entity trees into messages and decoding messages into trees,
// through every source and target the exports offer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api_test_support.h"

using namespace qvmime_test;

namespace {

// The common sample of the decode tests. Undoing the quoted-printable body gives "caf\xC3\xA9 =
// softbreak": =C3=A9 are two bytes, =3D is "=", and the "=" at the line's end joins "soft" and
// "break". The base64 body AAECA/8= gives the bytes 00 01 02 03 FF. The line end before a "--sep"
// line belongs to the delimiter, so neither body ends in CR LF.
const char kTwoParts[] =
    "Content-Type: multipart/mixed; boundary=\"sep\"\r\n"
    "Subject: two parts\r\n"
    "\r\n"
    "preamble\r\n"
    "--sep\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "caf=C3=A9 =3D soft=\r\n"
    "break\r\n"
    "--sep\r\n"
    "Content-Type: application/octet-stream\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "AAECA/8=\r\n"
    "--sep--\r\n";

// The text stops right after the body, with no final line end, so the end of the input is what
// completes the body.
const char kSinglePart[] =
    "Subject: single\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "just a body";

// A built message: a text part from the caller's memory, a file part.
class BuiltMessage : public ::testing::Test {
protected:
    // Builds the tree that the fixture's tests encode: part 0 is the text, part 1 the file's bytes
    // in base64. Content-Type names no boundary, so the encoder has to supply one before Bodies
    // can split the result again.
    void SetUp() override {
        file_ = folder_.File("attachment.bin");
        // The length is given because the first byte is NUL: 3 control bytes, 8 characters of "
        // binary " and the byte FF make 12.
        WriteFile(file_, std::string("\x00\x01\x02 binary \xff", 12));
        ASSERT_EQ(QVMIMESetContentHeader(message_, "Subject", "built"), 1);
        ASSERT_EQ(QVMIMESetContentHeader(message_, "Content-Type", "multipart/mixed"), 1);
        QVMIME_HANDLE text = QVMIMECreate();
        ASSERT_EQ(QVMIMESetContentHeader(text, "Content-Type", "text/plain"), 1);
        // sizeof counts the terminating NUL, which must not become part of the body.
        ASSERT_EQ(QVMIMEAddPartFromBuffer(text, kText, sizeof kText - 1), 1);
        ASSERT_EQ(QVMIMEAddPart(message_, text), 1);
        // Once the part is added, the tests need only message_: they encode its parts after this
        // handle has been released.
        QVMIMERelease(text);
        QVMIME_HANDLE binary = QVMIMECreate();
        ASSERT_EQ(QVMIMESetContentHeader(binary, "Content-Type", "application/octet-stream"), 1);
        ASSERT_EQ(QVMIMESetContentHeader(binary, "Content-Transfer-Encoding", "base64"), 1);
        // The part's body comes from the file by its path, so the tests can compare a decoded body
        // with ReadFile(file_).
        ASSERT_EQ(QVMIMEAddPartFromFile(binary, file_.c_str()), 1);
        ASSERT_EQ(QVMIMEAddPart(message_, binary), 1);
        QVMIMERelease(binary);
    }

    // The bodies of the parts of an encoded message, decoded again.
    static std::vector<std::string> Bodies(const std::string& encoded) {
        // Stays empty when the text can't be decoded, so a caller's comparison fails with a
        // readable difference instead of working on a null handle.
        std::vector<std::string> bodies;
        QVMIME_HANDLE decoded = DecodeBuffer(encoded);
        if (decoded == nullptr) return bodies;
        Entity message(decoded);
        QVMIME_U32 count = 0;
        QVMIMEGetPartCount(message, &count);
        for (QVMIME_U32 i = 0; i < count; ++i) {
            // The wrapper takes over the part handle, so it is given back at the end of each turn
            // of the loop.
            Entity part(QVMIMEGetPartEx(message, i));
            bodies.push_back(PartBody(part));
        }
        return bodies;
    }

    static constexpr char kText[] = "Hello, world.\r\nSecond line.";
    // Declared before message_ and so destroyed after it: members go in reverse order, and the
    // folder with the attachment outlasts the entity that refers to the file.
    ScratchFolder folder_;
    std::string file_;
    Entity message_;
};

// Round trip through memory. The base64 of the file part is undone on decoding, so the bodies must
// equal the original text and the file's bytes, in the order in which the parts were added.
TEST_F(BuiltMessage, EncodesAndDecodesBackToTheSameBodies) {
    // Starts as nonzero, so the check for 0 passes only if EncodeToString stores a code.
    uint32_t code = 1;
    const std::string encoded = EncodeToString(message_, &code);
    ASSERT_EQ(code, 0u);
    EXPECT_NE(encoded.find("Subject: built"), std::string::npos);
    EXPECT_EQ(Bodies(encoded), (std::vector<std::string>{kText, ReadFile(file_)}));
}

// Covers the calling pattern of the buffer export: ask for the size with a null buffer, then fetch
// the bytes. The two calls agree because the message keeps the text of its first encoding.
TEST_F(BuiltMessage, BufferEncodingAnswersSizeQueriesAndKeepsItsFirstResult) {
    QVMIME_U32 size = 0;
    ASSERT_EQ(QVMIMEEncodeMessageToBuffer(message_, nullptr, &size), 1);
    ASSERT_GT(size, 0u);
    std::string first(size, '\0');
    // The length goes in as the room in the buffer and comes back as the number of bytes written,
    // so it is set again before each call.
    QVMIME_U32 length = size;
    ASSERT_EQ(QVMIMEEncodeMessageToBuffer(message_, first.data(), &length), 1);
    EXPECT_EQ(length, size);

    // Changes after the first encoding do not show.
    ASSERT_EQ(QVMIMESetContentHeader(message_, "Subject", "changed later"), 1);
    std::string again(size, '\0');
    length = size;
    ASSERT_EQ(QVMIMEEncodeMessageToBuffer(message_, again.data(), &length), 1);
    EXPECT_EQ(again, first);

    // One byte short: all but the last byte, code 234.
    std::string shortCopy(size, '#');
    length = size - 1;
    EXPECT_EQ(QVMIMEEncodeMessageToBuffer(message_, shortCopy.data(), &length), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
    EXPECT_EQ(shortCopy.substr(0, size - 1), first.substr(0, size - 1));
    // The byte past the stated length still holds the filler, which shows that the call did not
    // write beyond the room it was given.
    EXPECT_EQ(shortCopy[size - 1], '#');

    // Without a place for the length there is neither a size to report nor a known room, so this
    // is a parameter error and not a size query.
    EXPECT_EQ(QVMIMEEncodeMessageToBuffer(message_, nullptr, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
}

// Compares decoded bodies, not raw text, and then checks that a file which can't be opened is
// reported with its own code.
TEST_F(BuiltMessage, FileEncodingWritesWhatMemoryEncodingGives) {
    const std::string path = folder_.File("out.eml");
    LogCapture log;
    ASSERT_EQ(QVMIMEEncodeMessageToFile(message_, path.c_str()), 1);
    EXPECT_TRUE(log.Has(114));
    const std::string written = ReadFile(path);
    EXPECT_EQ(Bodies(written), (std::vector<std::string>{kText, ReadFile(file_)}));

    // The encoder does not create missing folders for its output file, unlike a decode into a
    // folder, which CallersFolderIsCreatedAndKept covers.
    const std::string unreachable = folder_.File("no-such-folder/out.eml");
    EXPECT_EQ(QVMIMEEncodeMessageToFile(message_, unreachable.c_str()), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_OPEN_FAILED);
}

// Target and script of CollectWrite: it gathers what the encoder hands over and says which piece
// to answer with an error. With the defaults the empty failOn matches the first piece, but
// failWith is 0, so nothing is refused.
struct Collected {
    std::string bytes;
    std::vector<QVMIME_U32> lengths;
    std::vector<QVMIME_U32> ends;
    uint32_t failWith = 0;
    const char* failOn = "";  // fail the first piece that holds this text
};

// Write callback of the encode tests; 0 means go on, another value stops the encode. The entity
// argument is null when encoding, while OnWrite expects one when decoding. The piece is stored
// before the answer is chosen, so a refused piece is still found in bytes.
QVMIME_U32 QVMIME_CALL CollectWrite(void* context, QVMIME_HANDLE entity, const QVMIME_BYTE* data,
                                    QVMIME_U32 length, QVMIME_U32 end) {
    auto* out = static_cast<Collected*>(context);
    EXPECT_EQ(entity, nullptr);
    out->bytes.append(reinterpret_cast<const char*>(data), length);
    out->lengths.push_back(length);
    out->ends.push_back(end);
    const std::string piece(reinterpret_cast<const char*>(data), length);
    // The search covers this piece alone; a text split over two pieces would not be found.
    return piece.find(out->failOn) != std::string::npos ? out->failWith : 0;
}

// Bodies from callers' buffers, as they are or in base64 (of every length
// class of the last line), give the same bytes in memory as through a
// callback, for the whole message and for any short buffer.
TEST(BufferEncoding, BufferBodiesGiveTheBytesOfEveryOtherTarget) {
    std::string bytes(200000, '\0');
    // The products i * 31 repeat after 256 bytes; adding i / 97 shifts the pattern as it goes on,
    // so a block copied from the wrong place is likely to show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 97);
    struct PartCase {
        const char* encoding;  // null: none
        size_t length;
    };
    // Base64 works in groups of 3 bytes: 54 fills its groups, 53 and 200000 leave 2 bytes over
    // (one "="), 1 and 55 leave 1 (two "="). The upper-case name comes with an empty body, and the
    // other rows take paths without base64.
    const PartCase parts[] = {{"base64", 1}, {"base64", 53}, {"base64", 54}, {"base64", 55}, {"base64", 200000},
                              {nullptr, 10}, {"7bit", 3000}, {"quoted-printable", 500}, {"BASE64", 0}};
    Entity message;
    ASSERT_EQ(QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed; boundary=\"b\""), 1);
    for (const PartCase& c : parts) {
        Entity part;
        if (c.encoding != nullptr) ASSERT_EQ(QVMIMESetContentHeader(part, "Content-Transfer-Encoding", c.encoding), 1);
        // The parts share one array and differ only in how much of its start they use; bytes has
        // to stay unchanged until the encodings are done.
        ASSERT_EQ(QVMIMEAddPartFromBuffer(part, bytes.data(), static_cast<QVMIME_U32>(c.length)), 1);
        ASSERT_EQ(QVMIMEAddPart(message, part), 1);
    }
    // The callback's output serves as the reference for the buffer export below.
    Collected streamed;
    const MIMEEncodeCallbacks callbacks = {nullptr, CollectWrite, &streamed};
    ASSERT_EQ(QVMIMEEncodeMessageToStream(message, &callbacks), 1);

    QVMIME_U32 size = 0;
    ASSERT_EQ(QVMIMEEncodeMessageToBuffer(message, nullptr, &size), 1);
    ASSERT_EQ(size, streamed.bytes.size());
    std::string whole(size, '\0');
    QVMIME_U32 length = size;
    ASSERT_EQ(QVMIMEEncodeMessageToBuffer(message, whole.data(), &length), 1);
    // Compared inside EXPECT_TRUE, so a failure reports only false and does not print some 270,000
    // bytes.
    EXPECT_TRUE(whole == streamed.bytes);
    // The cuts fall at the first byte, at two places near the start, in the middle of the text and
    // one byte before its end.
    for (QVMIME_U32 room : {QVMIME_U32{1}, QVMIME_U32{150}, QVMIME_U32{260}, size / 2, size - 1}) {
        std::string front(size, '#');
        length = room;
        // A short buffer is a failure, yet it is still filled: the first room bytes must equal the
        // reference, length must report room, and the rest must keep the filler.
        EXPECT_EQ(QVMIMEEncodeMessageToBuffer(message, front.data(), &length), 0);
        EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_MORE_DATA);
        EXPECT_EQ(length, room);
        EXPECT_TRUE(front.substr(0, room) == streamed.bytes.substr(0, room)) << room;
        EXPECT_EQ(front.find_first_not_of('#', room), std::string::npos) << room;
    }
}

// First a callback that accepts everything, whose pieces must add up to a decodable message, then
// callbacks that refuse, and last a null table.
TEST_F(BuiltMessage, StreamEncodingHandsEveryPieceToTheCallbackAndStopsAtItsCode) {
    Collected collected;
    const MIMEEncodeCallbacks callbacks = {nullptr, CollectWrite, &collected};
    ASSERT_EQ(QVMIMEEncodeMessageToStream(message_, &callbacks), 1);
    EXPECT_EQ(Bodies(collected.bytes), (std::vector<std::string>{kText, ReadFile(file_)}));

    // A code from a body write reaches the caller unchanged; one from a
    // header block becomes MIMELIB_E_WRITE_HEADERS. Either stops the writer.
    struct Case {
        const char* failOn;
        uint32_t expected;
    };
    // "Hello" first appears in the piece with the text part's body. The empty text matches the
    // very first piece, which is the header block of the message, so that row takes the other
    // error path.
    const Case cases[] = {{"Hello", 0xE0001234u}, {"", MIMELIB_E_WRITE_HEADERS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failOn);
        Collected refusing;
        refusing.failWith = 0xE0001234u;
        refusing.failOn = c.failOn;
        const MIMEEncodeCallbacks failing = {nullptr, CollectWrite, &refusing};
        EXPECT_EQ(QVMIMEEncodeMessageToStream(message_, &failing), 0);
        EXPECT_EQ(QVMIMEGetLastError(), c.expected);
        // The first and the last occurrence are the same when the text was written once. In the
        // header row it was never written, and both searches return npos.
        EXPECT_EQ(refusing.bytes.find("Second line."), refusing.bytes.rfind("Second line."));
        EXPECT_EQ(refusing.bytes.find("binary"), std::string::npos);
    }

    EXPECT_EQ(QVMIMEEncodeMessageToStream(message_, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
}

// Runs each kind of encode target and checks the event that it logs; failing calls must also log a
// second event with the same code as the last-error value.
TEST_F(BuiltMessage, EncodeCallsLogTheirEventsAndFailuresWithTheCode) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below capture nothing and receive the message
        // and the folder as arguments.
        int (*call)(QVMIME_HANDLE message, const std::string& folder);
        // Expected whether the call succeeds or fails.
        uint32_t event;
        uint32_t failureEvent;  // 0: the call succeeds
        uint32_t code;
    };
    const Case cases[] = {
        {"file", [](QVMIME_HANDLE m, const std::string& f) { return QVMIMEEncodeMessageToFile(m, (f + "/a.eml").c_str()); },
         114, 0, 0},
        {"unopenable file",
         [](QVMIME_HANDLE m, const std::string& f) { return QVMIMEEncodeMessageToFile(m, (f + "/none/a.eml").c_str()); },
         114, 115, QVMIME_ERROR_OPEN_FAILED},
        {"stream",
         [](QVMIME_HANDLE m, const std::string&) {
             static Collected sink;
             const MIMEEncodeCallbacks callbacks = {nullptr, CollectWrite, &sink};
             return QVMIMEEncodeMessageToStream(m, &callbacks);
         },
         118, 0, 0},
        {"refusing stream",
         [](QVMIME_HANDLE m, const std::string&) {
             static Collected sink;
             // Refuses the piece with the text part's body, so the code of a body write is the one
             // to be logged, as it is passed on unchanged.
             sink.failWith = 0xE0000001u;
             sink.failOn = "Hello";
             const MIMEEncodeCallbacks callbacks = {nullptr, CollectWrite, &sink};
             return QVMIMEEncodeMessageToStream(m, &callbacks);
         },
         118, 119, 0xE0000001u},
        {"buffer",
         [](QVMIME_HANDLE m, const std::string&) {
             QVMIME_U32 length = 0;
             return QVMIMEEncodeMessageToBuffer(m, nullptr, &length);
         },
         116, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each row, so that an event of an earlier row can't satisfy this one.
        LogCapture log;
        EXPECT_EQ(c.call(message_, folder_.path().string()), c.failureEvent == 0 ? 1 : 0);
        EXPECT_TRUE(log.Has(c.event));
        if (c.failureEvent != 0) {
            EXPECT_EQ(QVMIMEGetLastError(), c.code);
            const LogCapture::Event* failure = log.Find(c.failureEvent);
            ASSERT_NE(failure, nullptr);
            // Failure events carry level 1, and their number is the code that the caller gets from
            // QVMIMEGetLastError.
            EXPECT_EQ(failure->level, 1u);
            EXPECT_EQ(failure->number, c.code);
        }
    }
    // A short buffer after the first encoding: event 117 with 234.
    LogCapture log;
    // The "buffer" row has already encoded message_ into memory, so what fails here is the copy
    // into 4 bytes and not the encoding.
    char shortBuffer[4];
    QVMIME_U32 length = sizeof shortBuffer;
    EXPECT_EQ(QVMIMEEncodeMessageToBuffer(message_, shortBuffer, &length), 0);
    ASSERT_TRUE(log.Has(117));
    EXPECT_EQ(log.Find(117)->number, QVMIME_ERROR_MORE_DATA);
}

// Takes one buffer decode as the reference and compares the tree's description for the file
// source, for single bytes and for two pieces cut at each position. A decoder that loses state
// between pushes, for example inside a delimiter or between CR and LF, gives a different
// description at some cut.
TEST(MessageDecode, FileBufferAndPushesOfAnyCutGiveTheSameTree) {
    const std::string message = TestData("multipart-related-mhtml.txt");
    // An empty sample would let the push loops run without checking anything, and no push would
    // carry the end flag.
    ASSERT_FALSE(message.empty());
    QVMIME_HANDLE reference = DecodeBuffer(message);
    ASSERT_NE(reference, nullptr);
    const std::string expected = DescribeTree(reference);
    QVMIMERelease(reference);
    // Makes sure that the reference shows parts; otherwise equal but trivial descriptions would
    // pass.
    EXPECT_NE(expected.find("part 1"), std::string::npos);

    ScratchFolder folder;
    const std::string path = folder.File("message.eml");
    WriteFile(path, message);
    {
        Entity fromFile;
        // The target is chosen first, and the source call then decodes into it.
        ASSERT_EQ(QVMIMEDecodeMessageToBuffer(fromFile), 1);
        ASSERT_EQ(QVMIMEDecodeMessageFromFile(fromFile, path.c_str()), 1);
        EXPECT_EQ(DescribeTree(fromFile), expected);
    }
    // Pushed one byte at a time.
    {
        Entity pushed;
        ASSERT_EQ(QVMIMEDecodeMessageToBuffer(pushed), 1);
        QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(pushed);
        ASSERT_NE(stream, nullptr);
        for (size_t i = 0; i < message.size(); ++i) {
            // The end flag goes with the last byte only; it tells the decoder that an unfinished
            // line or body is complete.
            ASSERT_EQ(QVMIMEWriteStream(stream, &message[i], 1, i + 1 == message.size()), 0u) << i;
        }
        QVMIMEReleaseStream(stream);
        EXPECT_EQ(DescribeTree(pushed), expected);
    }
    // Pushed in two pieces, cut anywhere.
    for (size_t cut = 0; cut <= message.size(); ++cut) {
        // Both ends of the range count: at cut 0 the first push is empty, and at the full size the
        // last push has no bytes and carries only the end flag. The message is decoded anew for
        // each cut, so the time grows with the square of the sample's size.
        Entity pushed;
        QVMIMEDecodeMessageToBuffer(pushed);
        QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(pushed);
        ASSERT_EQ(QVMIMEWriteStream(stream, message.data(), static_cast<QVMIME_U32>(cut), 0), 0u);
        ASSERT_EQ(QVMIMEWriteStream(stream, message.data() + cut, static_cast<QVMIME_U32>(message.size() - cut), 1),
                  0u);
        QVMIMEReleaseStream(stream);
        ASSERT_EQ(DescribeTree(pushed), expected) << "cut at " << cut;
    }
}

// A message that is not a multipart counts as one part, and its body is read through the message's
// own handle.
TEST(MessageDecode, SinglePartIntoMemoryIsOnePartWithItsBody) {
    QVMIME_HANDLE decoded = DecodeBuffer(kSinglePart);
    ASSERT_NE(decoded, nullptr);
    Entity message(decoded);
    QVMIME_U32 count = 0;
    ASSERT_EQ(QVMIMEGetPartCount(message, &count), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(PartBody(message), "just a body");
}

// A multipart message whose boundary its body never uses keeps its text as
// one body, with its transfer encoding undone, in memory and in a file.
TEST(MessageDecode, MultipartWithoutDelimiterLinesIsOneBody) {
    // The base64 decodes to "--other", CR LF and "Hello". A line that looks like a delimiter thus
    // appears only once the encoding is undone, and it must remain plain text.
    const std::string message =
        "Content-Type: multipart/mixed; boundary=\"mistyped\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "LS1vdGhlcg0KSGVsbG8=\r\n";
    QVMIME_HANDLE decoded = DecodeBuffer(message);
    ASSERT_NE(decoded, nullptr);
    Entity inMemory(decoded);
    EXPECT_EQ(PartBody(inMemory), "--other\r\nHello");
    // The header still says multipart, but no part was found, so asking for part 0 fails with a
    // code of its own.
    EXPECT_EQ(QVMIMEGetPartEx(inMemory, 0), nullptr);
    EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_NOT_MULTIPART);

    ScratchFolder folder;
    Entity inFile;
    ASSERT_EQ(QVMIMEDecodeMessageToFile(inFile, folder.path().string().c_str()), 1);
    ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(inFile, message.data(), static_cast<QVMIME_U32>(message.size())), 1);
    char path[261] = "";
    // The message itself is the leaf here, so its own handle gives the path of the file with the
    // body.
    ASSERT_EQ(QVMIMEGetPartToFile(inFile, path), 1);
    EXPECT_EQ(ReadFile(path), "--other\r\nHello");
}

// Every part decoded into memory holds about as much as its body: a message
// of many small parts decodes whole, each part with its own body (a part
// used to cost a 64000-byte block, some gigabytes for this message).
TEST(MessageDecode, ManySmallPartsIntoMemoryKeepEveryBody) {
    constexpr uint32_t kParts = 100000;
    std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    // The empty line right after the delimiter ends an empty header block. Part 7, for example, is
    // "--b", an empty line and "body 7"; the line end after it belongs to the next delimiter.
    for (uint32_t i = 0; i < kParts; ++i) message += "--b\r\n\r\nbody " + std::to_string(i) + "\r\n";
    message += "--b--\r\n";
    QVMIME_HANDLE decoded = DecodeBuffer(message);
    ASSERT_NE(decoded, nullptr);
    Entity entity(decoded);
    QVMIME_U32 count = 0;
    ASSERT_EQ(QVMIMEGetPartCount(entity, &count), 1);
    ASSERT_EQ(count, kParts);
    for (uint32_t i = 0; i < kParts; ++i) {
        // Each handle lives for one turn of the loop, so the test never holds 100,000 part handles
        // at once.
        Entity part(QVMIMEGetPartEx(entity, i));
        ASSERT_EQ(PartBody(part), "body " + std::to_string(i)) << i;
    }
}

// A Content-Type line that ends in ";" keeps the next line a field of its
// own: two fields, one parameter and the decoded body, decoded whole and
// pushed one byte at a time, with CR LF and with LF line ends.
TEST(MessageDecode, ContentTypeEndingInASemicolonKeepsTheNextField) {
    for (const char* lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        const std::string end = lineEnd;
        const std::string message = "Content-Type: text/plain; charset=utf-8;" + end +
                                    "Content-Transfer-Encoding: base64" + end + end + "SGVsbG8gd29ybGQ=" + end;
        Entity whole;
        ASSERT_EQ(QVMIMEDecodeMessageToBuffer(whole), 1);
        ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(whole, message.data(), static_cast<QVMIME_U32>(message.size())), 1);
        Entity pushed;
        ASSERT_EQ(QVMIMEDecodeMessageToBuffer(pushed), 1);
        QVMIME_STREAM stream = QVMIMEDecodeMessageFromStream(pushed);
        ASSERT_NE(stream, nullptr);
        // Byte by byte, the decoder sees the ";" and the line end before it knows how the next
        // line begins; only that first character tells whether the field goes on.
        for (size_t i = 0; i < message.size(); ++i) {
            ASSERT_EQ(QVMIMEWriteStream(stream, &message[i], 1, i + 1 == message.size()), 0u) << i;
        }
        QVMIMEReleaseStream(stream);
        for (QVMIME_HANDLE entity : {whole.get(), pushed.get()}) {
            EXPECT_EQ(DescribeTree(entity),
                      "Content-Type: text/plain\nContent-Transfer-Encoding: base64\nbody [Hello world]\n");
            // The ";" at the end must not add an empty second parameter. Index 0 is the
            // Content-Type field, the first one of the message.
            QVMIME_U32 parameters = 0;
            ASSERT_EQ(QVMIMEGetContentHeaderParamCount(entity, 0, &parameters), 1);
            EXPECT_EQ(parameters, 1u);
            char value[16] = {};
            QVMIME_U32 length = sizeof value;
            ASSERT_EQ(QVMIMEGetContentHeaderParamValue(entity, "Content-Type", "charset", value, &length), 1);
            EXPECT_STREQ(value, "utf-8");
        }
    }
}

// Choosing the target succeeds; the error comes from the call that opens the source.
TEST(MessageDecode, MissingFileGivesThePlatformsCode) {
    ScratchFolder folder;
    Entity message;
    ASSERT_EQ(QVMIMEDecodeMessageToBuffer(message), 1);
    EXPECT_EQ(QVMIMEDecodeMessageFromFile(message, folder.File("absent.eml").c_str()), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_FILE_NOT_FOUND);
}

// With a null folder the library makes a folder of its own below the system's temporary folder.
// The files are usable while the message lives, and releasing the message deletes them together
// with their folder.
TEST(MessageDecode, NullFolderGivesAnOwnedTemporaryFolderDeletedOnRelease) {
    // Declared outside the block, so the path can still be checked after the message is gone.
    std::filesystem::path partFolder;
    {
        Entity message;
        ASSERT_EQ(QVMIMEDecodeMessageToFile(message, nullptr), 1);
        ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(message, kTwoParts, sizeof kTwoParts - 1), 1);
        std::vector<std::filesystem::path> files;
        for (QVMIME_U32 i = 0; i < 2; ++i) {
            // This handle is released before the files are read below, so a part file belongs to
            // the message and not to the part handle.
            Entity part(QVMIMEGetPartEx(message, i));
            char path[261] = "";
            ASSERT_EQ(QVMIMEGetPartToFile(part, path), 1);
            files.emplace_back(path);
        }
        partFolder = files[0].parent_path();
        EXPECT_EQ(files[1].parent_path(), partFolder);
        // Both sides are made canonical, because the same folder can be spelled in different ways,
        // for instance through a symbolic link.
        EXPECT_EQ(std::filesystem::canonical(partFolder.parent_path()),
                  std::filesystem::canonical(std::filesystem::temp_directory_path()));
        // rfind with position 0 tests for a prefix: it returns 0 only if the name starts with
        // "qv".
        for (const auto& file : files) EXPECT_EQ(file.filename().string().rfind("qv", 0), 0u);
        EXPECT_EQ(ReadFile(files[0]), "caf\xC3\xA9 = softbreak");
        EXPECT_EQ(ReadFile(files[1]), std::string("\x00\x01\x02\x03\xff", 5));
        EXPECT_TRUE(std::filesystem::exists(partFolder));
    }
    EXPECT_FALSE(std::filesystem::exists(partFolder));
}

// A folder named by the caller is created with its missing parents, here two levels, and remains
// with its files after the release.
TEST(MessageDecode, CallersFolderIsCreatedAndKept) {
    ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path() / "made" / "deeper";
    {
        Entity message;
        ASSERT_EQ(QVMIMEDecodeMessageToFile(message, folder.string().c_str()), 1);
        ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(message, kTwoParts, sizeof kTwoParts - 1), 1);
    }
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // One file for each leaf part; the multipart that holds them gets none.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

// The single call reads a file, writes the parts and reports the counts. Its part files differ
// from those of QVMIMEDecodeMessageToFile, which hold the decoded body alone.
TEST(MessageDecode, DecodeMessageWritesRawPartFilesAndCounts) {
    ScratchFolder folder;
    const std::string source = folder.File("source.eml");
    WriteFile(source, kTwoParts);
    const std::filesystem::path out = folder.path() / "parts";
    Entity message;
    QVMIME_U32 parts = 0;
    QVMIME_U32 headers = 0;
    ASSERT_EQ(QVMIMEDecodeMessage(message, source.c_str(), out.string().c_str(), &parts, &headers), 1);
    EXPECT_EQ(parts, 2u);
    // Counts the fields of the message itself, Content-Type and Subject, and not those of its
    // parts.
    EXPECT_EQ(headers, 2u);
    Entity second(QVMIMEGetPartEx(message, 1));
    char path[261] = "";
    ASSERT_EQ(QVMIMEGetPartToFile(second, path), 1);
    const std::string raw = ReadFile(path);
    // The part's header block and its body with the transfer encoding kept.
    EXPECT_NE(raw.find("Content-Transfer-Encoding: base64"), std::string::npos);
    EXPECT_NE(raw.find("AAECA/8="), std::string::npos);

    Entity missing;
    EXPECT_EQ(QVMIMEDecodeMessage(missing, folder.File("absent.eml").c_str(), out.string().c_str(), nullptr, nullptr),
              0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_FILE_NOT_FOUND);
}

// What the decode callbacks saw, and what they answer.
struct Recorder {
    std::vector<QVMIME_HANDLE> entities;
    std::vector<std::string> bodies;
    int open = 0;
    QVMIME_U32 acceptEntity = 1;
    QVMIME_U32 acceptPart = 1;
    bool lastWriteHadEnd = false;
};

// Called for the message as well as for its parts; returning 0 refuses the entity and ends the
// decode.
QVMIME_U32 QVMIME_CALL OnEntity(void* context, QVMIME_HANDLE entity) {
    auto* recorder = static_cast<Recorder*>(context);
    recorder->entities.push_back(entity);
    return recorder->acceptEntity;
}

// Sets the context that OnWrite later receives for this part: the part's own string instead of the
// Recorder. A refusal returns before a string is added, so a refused part leaves no trace in
// bodies.
QVMIME_U32 QVMIME_CALL OnOpenPart(void* context, QVMIME_HANDLE, void** partContext) {
    auto* recorder = static_cast<Recorder*>(context);
    if (!recorder->acceptPart) return 0;
    recorder->bodies.emplace_back();
    *partContext = &recorder->bodies.back();
    ++recorder->open;
    return 1;
}

// Appends, since a body may arrive in more than one piece. Returning 0 lets the decode go on.
QVMIME_U32 QVMIME_CALL OnWrite(void* partContext, QVMIME_HANDLE entity, const QVMIME_BYTE* data, QVMIME_U32 length,
                               QVMIME_U32 end) {
    EXPECT_NE(entity, nullptr);
    static_cast<std::string*>(partContext)->append(reinterpret_cast<const char*>(data), length);
    (void)end;
    return 0;
}

TEST(MessageDecode, CallbacksReceiveEveryEntityAndEachDecodedBody) {
    Recorder recorder;
    // More than the two bodies of kTwoParts, so the strings stay where they are while the decoder
    // holds pointers to them.
    recorder.bodies.reserve(8);
    const MIMEDecodeCallbacks callbacks = {nullptr, OnEntity, OnOpenPart, OnWrite, &recorder};
    Entity message;
    LogCapture log;
    ASSERT_EQ(QVMIMEDecodeMessageToStream(message, &callbacks), 1);
    EXPECT_TRUE(log.Has(122));
    ASSERT_EQ(QVMIMEDecodeMessageFromBuffer(message, kTwoParts, sizeof kTwoParts - 1), 1);
    // The message comes first, then its two parts. Only the parts get a body, so three entities go
    // with two strings.
    ASSERT_EQ(recorder.entities.size(), 3u);
    EXPECT_EQ(recorder.entities[0], message.get());
    EXPECT_EQ(recorder.bodies, (std::vector<std::string>{"caf\xC3\xA9 = softbreak", std::string("\x00\x01\x02\x03\xff", 5)}));

    EXPECT_EQ(QVMIMEDecodeMessageToStream(message, nullptr), 0);
    EXPECT_EQ(QVMIMEGetLastError(), QVMIME_ERROR_INVALID_PARAMETER);
}

// The refusal shows in the decode call and not when the callbacks are set. Both kinds give the
// same code; an entity is refused with the first callback, for the message itself.
TEST(MessageDecode, RefusalByEitherCallbackFailsTheDecode) {
    struct Case {
        const char* what;
        QVMIME_U32 acceptEntity;
        QVMIME_U32 acceptPart;
    };
    const Case cases[] = {{"entity refused", 0, 1}, {"part refused", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        recorder.bodies.reserve(8);
        recorder.acceptEntity = c.acceptEntity;
        recorder.acceptPart = c.acceptPart;
        const MIMEDecodeCallbacks callbacks = {nullptr, OnEntity, OnOpenPart, OnWrite, &recorder};
        Entity message;
        ASSERT_EQ(QVMIMEDecodeMessageToStream(message, &callbacks), 1);
        EXPECT_EQ(QVMIMEDecodeMessageFromBuffer(message, kTwoParts, sizeof kTwoParts - 1), 0);
        EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_E_CALLBACK_REFUSED);
    }
}

TEST(MessageDecode, DecodeTargetsLogTheirEvents) {
    LogCapture log;
    Entity message;
    ASSERT_EQ(QVMIMEDecodeMessageToBuffer(message), 1);
    EXPECT_TRUE(log.Has(121));
    // The same entity can be given another target before anything is decoded; each choice logs its
    // own event.
    ASSERT_EQ(QVMIMEDecodeMessageToFile(message, nullptr), 1);
    EXPECT_TRUE(log.Has(120));
}

}  // namespace

namespace {

// Successful calls leave the caller's last-error value as it was, also those
// that create, write, read and delete files and folders on the way.
TEST(MessageExports, SuccessfulCallsLeaveTheLastErrorValueAlone) {
    ScratchFolder folder;
    const std::string source = folder.File("source.eml");
    WriteFile(source, kTwoParts);
    struct Case {
        const char* what;
        // source: a file holding message, which the test reads beforehand
        // (its own file calls may change the last-error value).
        bool (*call)(const ScratchFolder& folder, const std::string& source, const std::string& message);
    };
    const Case cases[] = {
        {"create and release",
         [](const ScratchFolder&, const std::string&, const std::string&) {
             QVMIME_HANDLE entity = QVMIMECreate();
             QVMIMERelease(entity);
             return entity != nullptr;
         }},
        {"decode into files of a new folder and delete them",
         [](const ScratchFolder&, const std::string& s, const std::string&) {
             Entity message;
             return QVMIMEDecodeMessageToFile(message, nullptr) == 1 &&
                    QVMIMEDecodeMessageFromFile(message, s.c_str()) == 1;
         }},
        {"decode raw parts into the caller's folder",
         [](const ScratchFolder& f, const std::string& s, const std::string&) {
             Entity message;
             return QVMIMEDecodeMessage(message, s.c_str(), f.File("raw").c_str(), nullptr, nullptr) == 1;
         }},
        {"encode into a file",
         [](const ScratchFolder& f, const std::string&, const std::string& m) {
             QVMIME_HANDLE decoded = DecodeBuffer(m);
             if (decoded == nullptr) return false;
             Entity message(decoded);
             return QVMIMEEncodeMessageToFile(message, f.File("out.eml").c_str()) == 1;
         }},
        {"pushes that complete a message in a file",
         [](const ScratchFolder& f, const std::string&, const std::string&) {
             Entity message;
             QVMIMESetContentHeader(message, "Content-Type", "multipart/mixed");
             QVMIMEAddPartFromBuffer(message, "x", 1);
             QVMIME_STREAM stream = QVMIMEAddPartFromStream(message);
             // With the stream's body still to come, the encode returns 0 and MIMELIB_S_PENDING.
             // The final push below then writes the rest of the file.
             const bool pending = QVMIMEEncodeMessageToFile(message, f.File("pushed.eml").c_str()) == 0 &&
                                  QVMIMEGetLastError() == MIMELIB_S_PENDING;
             // The pending result has just replaced the marker, so it is set again; what is tested
             // here is the push that completes the file.
             MarkLastError();
             const bool written = QVMIMEWriteStream(stream, "pushed", 6, 1) == 0;
             QVMIMEReleaseStream(stream);
             return pending && written;
         }},
        {"part from a stream and a part handle",
         [](const ScratchFolder&, const std::string&, const std::string&) {
             Entity message;
             QVMIME_STREAM stream = QVMIMEAddPartFromStream(message);
             QVMIMEAddPartFromBuffer(message, "x", 1);
             // Part 0 is the one that belongs to the stream, and it can be fetched although
             // nothing has been pushed into it.
             QVMIME_HANDLE part = QVMIMEGetPartEx(message, 0);
             QVMIMERelease(part);
             QVMIMEReleaseStream(stream);
             return stream != nullptr && part != nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkLastError();
        const bool succeeded = c.call(folder, source, kTwoParts);
        // Read before the first EXPECT, since the test framework's own work could change the
        // value.
        const uint32_t after = QVMIMEGetLastError();
        EXPECT_TRUE(succeeded);
        EXPECT_EQ(after, kUntouched);
    }
}

}  // namespace

namespace {

// A tree far deeper than any call stack would allow: each level a
// multipart holding the next, the last a small text part.
struct DeepTree {
    explicit DeepTree(uint32_t depth) : root(QVMIMECreate()) { EXPECT_TRUE(AddDeepChain(root, depth)); }
    ~DeepTree() { QVMIMERelease(root); }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;
    QVMIME_HANDLE root;
};

// Encoding and releasing must both work without one stack frame per level. The inner block ends
// the tree's life, so the release is part of the test.
TEST(MessageExports, TreeOfAHundredThousandLevelsEncodesAndReleases) {
    constexpr uint32_t kDepth = 100000;
    ScratchFolder folder;
    std::string inMemory;
    {
        DeepTree tree(kDepth);
        QVMIME_U32 length = 0;
        ASSERT_TRUE(QVMIMEEncodeMessageToBuffer(tree.root, nullptr, &length));
        inMemory.resize(length);
        ASSERT_TRUE(QVMIMEEncodeMessageToBuffer(tree.root, inMemory.data(), &length));
        const std::string path = folder.File("deep.eml");
        ASSERT_TRUE(QVMIMEEncodeMessageToFile(tree.root, path.c_str()));
        const std::string inFile = ReadFile(path);
        // Each level's boundary is generated anew for each encode only when
        // missing: the first encode set them, so both texts are the same.
        EXPECT_EQ(inFile, inMemory);
    }
    // The innermost body is followed at once by a delimiter line of the multipart around it.
    EXPECT_NE(inMemory.find("\r\n\r\ndeepest\r\n--"), std::string::npos);
    size_t closings = 0;
    // A closing delimiter ends in "--" and CR LF, and one is expected per multipart. The search
    // goes on 4 characters later, past the match, so none is counted twice.
    for (size_t at = inMemory.find("--\r\n"); at != std::string::npos; at = inMemory.find("--\r\n", at + 4)) {
        ++closings;
    }
    EXPECT_EQ(closings, kDepth);
}

// The context is the string itself, for encodes that need nothing but the bytes.
QVMIME_U32 QVMIME_CALL AppendTo(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data, QVMIME_U32 length,
                                QVMIME_U32) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), length);
    return 0;
}

// Calls back into the library from inside the write callback of an encode.
struct Reentry {
    QVMIME_HANDLE message = nullptr;
    QVMIME_STREAM stream = nullptr;
    std::string bytes;
    std::vector<uint32_t> codes;
    bool inside = false;
    bool pushing = false;

    static QVMIME_U32 QVMIME_CALL Write(void* context, QVMIME_HANDLE, const QVMIME_BYTE* data, QVMIME_U32 length,
                                        QVMIME_U32) {
        auto* self = static_cast<Reentry*>(context);
        self->bytes.append(reinterpret_cast<const char*>(data), length);
        // Keeps a nested call from starting further ones: if the library did accept the inner
        // encode, its writes would only append to bytes, and the test would fail on the codes
        // instead of recursing without end.
        if (!self->inside) {
            self->inside = true;
            MIMEEncodeCallbacks again = {nullptr, &Reentry::Write, self};
            self->codes.push_back(QVMIMEEncodeMessageToStream(self->message, &again) ? 0 : QVMIMEGetLastError());
            // A decode would replace the tree that the outer encode is walking through, so it must
            // be refused as well.
            self->codes.push_back(QVMIMEDecodeMessageFromBuffer(self->message, "\r\nx", 3) ? 0 : QVMIMEGetLastError());
            QVMIME_U32 size = 0;
            self->codes.push_back(QVMIMEEncodeMessageToBuffer(self->message, nullptr, &size) ? 0 : QVMIMEGetLastError());
            if (self->pushing) {
                // While the pushed body is written, the part still waits.
                self->pushing = false;
                // A push returns its code directly, so the last-error value is not needed here.
                self->codes.push_back(QVMIMEWriteStream(self->stream, "x", 1, 1));
            }
            self->inside = false;
        }
        // The outer encode is told to continue, whatever the nested calls gave.
        return 0;
    }
};

// Runs once with a complete message and once with an added stream part. In the second run the
// encode stops with a pending result, and the push of the body writes the rest through the same
// callback.
TEST(MessageExports, EncodeFromInsideItsOwnCallbackIsRefusedAndTheOuterOneCompletes) {
    for (bool withStream : {false, true}) {
        Entity message;
        ASSERT_TRUE(QVMIMEDecodeMessageFromBuffer(message, kTwoParts, sizeof kTwoParts - 1));
        Reentry reentry;
        reentry.message = message;
        if (withStream) {
            // Adds a third part after the two decoded ones, whose body is not there yet when the
            // encode reaches it.
            reentry.stream = QVMIMEAddPartFromStream(message);
            ASSERT_NE(reentry.stream, nullptr);
        }
        MIMEEncodeCallbacks callbacks = {nullptr, &Reentry::Write, &reentry};
        const QVMIME_BOOL started = QVMIMEEncodeMessageToStream(message, &callbacks);
        if (withStream) {
            EXPECT_FALSE(started);
            EXPECT_EQ(QVMIMEGetLastError(), MIMELIB_S_PENDING);
            // A push whose own output calls back in is refused the same way.
            reentry.pushing = true;
            EXPECT_EQ(QVMIMEWriteStream(reentry.stream, "body", 4, 1), 0u);
            // Write clears the flag just before its nested push, so this proves that the callback
            // ran during the outer push.
            EXPECT_FALSE(reentry.pushing);
            QVMIMEReleaseStream(reentry.stream);
        } else {
            EXPECT_TRUE(started);
        }
        // Without this check the loop below would pass even if the callback had never been called.
        ASSERT_FALSE(reentry.codes.empty());
        for (uint32_t code : reentry.codes) EXPECT_EQ(code, QVMIME_ERROR_BUSY) << withStream;
        // The outer encode wrote the whole message, as an encode from outside does.
        Entity reference;
        ASSERT_TRUE(QVMIMEDecodeMessageFromBuffer(reference, kTwoParts, sizeof kTwoParts - 1));
        std::string expected;
        if (!withStream) {
            MIMEEncodeCallbacks plain = {nullptr, &AppendTo, &expected};
            // The message is free again after the refused calls, and an encode from outside gives
            // the same bytes as the disturbed one.
            ASSERT_TRUE(QVMIMEEncodeMessageToStream(message, &plain));
            EXPECT_EQ(reentry.bytes, expected);
        } else {
            EXPECT_NE(reentry.bytes.find("body"), std::string::npos);
            // The text ends with the closing delimiter, so the push finished the whole message and
            // not just its own part.
            EXPECT_EQ(reentry.bytes.compare(reentry.bytes.size() - 4, 4, "--\r\n"), 0);
        }
    }
}

}  // namespace
