/*
 * Exercises the three sinks that end a chain of streams: one collects in memory, one writes a file
 * and one hands each write to a callback. The memory tests check both the bytes copied out and the
 * blocks they are stored in, also for room filled in place and for held bodies. The file and
 * callback tests follow a sink from before it is opened or connected until after Close, since
 * writes are accepted with code 0 in those states too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/quoted_printable_stream.h"
#include "sinks/buffer_output_stream.h"
#include "sinks/file_output_stream.h"
#include "sinks/stream_output_stream.h"
#include "support/code_page_calls.h"
#include "support/scratch_folder.h"

namespace qvmime {
namespace {

using testing::ScratchFolder;
using testing::WideText;

// The length always travels separately, so a literal with a zero byte in it, such as "\0x", can be
// written whole.
const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// Converts the path in two calls, the first only to learn the size, then reads until a read fails
// or gives no bytes. A file that cannot be opened yields a marker text, so the comparison in the
// calling test fails with a readable reason.
std::string ReadFile(const WideText& path) {
    const int size = testing::ToNarrow(platform::kAnsiCodePage, path.c_str(), -1, nullptr, 0);
    std::string narrow(static_cast<size_t>(size), '\0');
    testing::ToNarrow(platform::kAnsiCodePage, path.c_str(), -1, narrow.data(), size);
    platform::FileHandle file = platform::kInvalidFile;
    if (platform::OpenFileForRead(narrow.c_str(), &file) != 0) return "(cannot open)";
    std::string content;
    char buffer[4096];
    uint32_t read = 0;
    while (platform::ReadFromFile(file, buffer, sizeof buffer, &read) == 0 && read > 0) content.append(buffer, read);
    platform::CloseFile(file);
    return content;
}

TEST(BufferSink, CopyOutGivesTheFrontAndTheTotalEveryTime) {
    MIMELibBufferOutputStream sink;
    EXPECT_EQ(sink.Write(Bytes("abc"), 3, 0), 0u);
    EXPECT_EQ(sink.Write(Bytes("defg"), 4, 1), 0u);
    EXPECT_EQ(sink.Write(nullptr, 0, 1), 0u);
    uint32_t length = 0;
    // Without a buffer, CopyOut copies nothing and only reports the total. The empty end write
    // before it added nothing: 3 + 4 = 7.
    EXPECT_EQ(sink.CopyOut(nullptr, &length), 0u);
    EXPECT_EQ(length, 7u);
    // The second round must see the same front again, because copying out does not consume the
    // content.
    for (int round = 0; round < 2; ++round) {
        uint8_t buffer[5] = {};
        // The length is the room on the way in and the total on the way out. The call turns 5 into
        // 7, so it has to be set anew before each copy.
        length = sizeof buffer;
        EXPECT_EQ(sink.CopyOut(buffer, &length), 5u);
        EXPECT_EQ(length, 7u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "abcde");
    }
    uint8_t large[16] = {};
    length = sizeof large;
    EXPECT_EQ(sink.CopyOut(large, &length), 7u);
    // The array was zeroed, so the byte after the seven copied ones ends the string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(large)), "abcdefg");
    EXPECT_EQ(sink.Close(), 1u);
    EXPECT_EQ(sink.GetTotalSize(), 7u);  // closing keeps the content
}

// Writes that fill the last block in place, and those that need a new one,
// leave every block but the last full and the blocks growing: whatever the
// write size, the sink holds little more than what was written.
TEST(BufferSink, HoldsLittleMoreThanWhatWasWrittenForAnyWriteSize) {
    const std::string data(300000, 'd');
    for (uint32_t size : {1u, 3u, 76u, 3072u, 40000u, 70000u}) {
        MIMELibBufferOutputStream sink;
        uint32_t written = 0;
        while (written < data.size()) {
            const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(data.size()) - written);
            ASSERT_EQ(sink.Write(Bytes(data.data()) + written, n, 0), 0u);
            written += n;
        }
        ASSERT_EQ(sink.GetTotalSize(), written) << size;
        BinaryDataList& blocks = sink.blocks();
        uint64_t held = 0;
        for (uint32_t i = 0; i < blocks.count(); ++i) {
            held += blocks.GetAt(i)->capacity();
            // The last block is left out, as it may still have room to fill.
            if (i + 1 < blocks.count()) {
                EXPECT_EQ(blocks.GetAt(i)->length(), blocks.GetAt(i)->capacity()) << size << " block " << i;
            }
            // Below half of kBlockSize each block must be followed by one of at least twice its
            // capacity: after 1000 bytes, at least 2000. From there on the growth may level off.
            if (i > 0 && blocks.GetAt(i - 1)->capacity() < BinaryDataList::kBlockSize / 2) {
                EXPECT_GE(blocks.GetAt(i)->capacity(), 2 * blocks.GetAt(i - 1)->capacity()) << size << " block " << i;
            }
        }
        // The unused room may come to at most one block and its slack, even for writes of one
        // byte.
        EXPECT_LE(held, written + BinaryDataList::kBlockSize + BinaryData::kSlack) << size;
    }
}

// Pieces of every small size and some large ones, across many block
// boundaries and with reads in between, give the bytes in order and the
// very blocks that BinaryDataList::Append packs from the same pieces.
TEST(BufferSink, SmallPiecesPackLikeTheBlockListAcrossReads) {
    std::vector<uint8_t> source(300000);
    // The term i / 7 shifts the pattern, so it does not simply repeat every 256 bytes and a
    // misplaced piece shows.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + i / 7);
    MIMELibBufferOutputStream sink;
    BinaryDataList expected;
    size_t at = 0;
    for (uint32_t step = 0; at < source.size(); ++step) {
        // Most pieces have 0 to 18 bytes, and each 23rd is large: step 22 writes 5022 bytes, step
        // 23 writes 4.
        uint32_t n = step % 23 == 22 ? 5000 + step % 3000 : step % 19;
        if (n > source.size() - at) n = static_cast<uint32_t>(source.size() - at);
        ASSERT_EQ(sink.Write(source.data() + at, n, 0), 0u);
        if (n > 0) ASSERT_TRUE(expected.Append(source.data() + at, n));
        at += n;
        // Asks at step 0, after an empty write, and again at step 997, amid the writes. Neither
        // question may change how later pieces are packed.
        if (step % 997 == 0) ASSERT_EQ(sink.GetTotalSize(), at);
        if (step % 1499 == 0) ASSERT_EQ(sink.blocks().count(), expected.count());
    }
    EXPECT_EQ(sink.Write(nullptr, 3, 0), 0u);  // no bytes: nothing stored
    BinaryDataList& blocks = sink.blocks();
    ASSERT_EQ(blocks.count(), expected.count());
    for (uint32_t i = 0; i < blocks.count(); ++i) EXPECT_EQ(blocks.GetAt(i)->length(), expected.GetAt(i)->length()) << i;
    // One byte more room than content shows that the length comes back as the total and not as the
    // room offered. The spare byte is dropped before the comparison.
    std::vector<uint8_t> out(source.size() + 1);
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(sink.CopyOut(out.data(), &length), source.size());
    EXPECT_EQ(length, source.size());
    out.pop_back();
    EXPECT_EQ(out, source);
}

// Past a mebibyte the sink collects in blocks of 4 MiB, whatever the
// pieces, and gives back every byte in order.
TEST(BufferSink, LargeOutputGoesIntoLargeBlocks) {
    std::vector<uint8_t> source(9u << 20);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 13 + i / 4099);
    MIMELibBufferOutputStream sink;
    size_t at = 0;
    for (uint32_t step = 0; at < source.size(); ++step) {
        // Mixes pieces of 1 to 3000 bytes with one of 70000 at each fifth step, so block ends are
        // met by small and large pieces alike.
        uint32_t n = step % 5 == 4 ? 70000 : 1 + step % 3000;
        if (n > source.size() - at) n = static_cast<uint32_t>(source.size() - at);
        ASSERT_EQ(sink.Write(source.data() + at, n, 0), 0u);
        at += n;
    }
    BinaryDataList& blocks = sink.blocks();
    // Counts the bytes in the blocks before the current one, which is the output offset where the
    // current block begins.
    uint64_t before = 0;
    for (uint32_t i = 0; i < blocks.count(); ++i) {
        const BinaryData* block = blocks.GetAt(i);
        // A block that begins before the threshold may have another capacity, even if it ends
        // beyond it. One that begins at or after it must have exactly the large size plus slack.
        if (before >= MIMELibBufferOutputStream::kLargeOutput) {
            EXPECT_EQ(block->capacity(), MIMELibBufferOutputStream::kLargeBlockSize + BinaryData::kSlack) << i;
        }
        before += block->length();
    }
    std::vector<uint8_t> out(source.size());
    uint32_t length = static_cast<uint32_t>(out.size());
    EXPECT_EQ(sink.CopyOut(out.data(), &length), source.size());
    EXPECT_EQ(out, source);
}

// Storage filled in place counts once committed, in its place among the
// writes; what was stored past the commit is not part of the output.
// Through a quoted-printable decoder that stores there, a large body
// crosses small and large blocks as written bytes do.
TEST(BufferSink, RoomFilledInPlaceCountsOnceCommitted) {
    MIMELibBufferOutputStream sink;
    uint32_t room = 0;
    EXPECT_EQ(sink.Room(100, &room), nullptr);  // no block yet
    ASSERT_EQ(sink.Write(Bytes("abc"), 3, 0), 0u);
    uint8_t* at = sink.Room(100, &room);
    ASSERT_NE(at, nullptr);
    // The sink may offer less than the 100 bytes asked for, but the test needs five for the copy
    // below.
    ASSERT_GE(room, 5u);
    EXPECT_LE(room, 100u);
    std::memcpy(at, "defgh", 5);
    // Of the five stored bytes only "de" counts. The next write goes directly behind it, over
    // "fgh", which gives 3 + 2 + 3 = 8 bytes.
    sink.Commit(2);
    ASSERT_EQ(sink.Write(Bytes("xyz"), 3, 0), 0u);
    EXPECT_EQ(sink.GetTotalSize(), 8u);
    char out[16] = {};
    uint32_t length = sizeof out;
    EXPECT_EQ(sink.CopyOut(reinterpret_cast<uint8_t*>(out), &length), 8u);
    EXPECT_EQ(std::string(out, 8), "abcdexyz");

    std::string encoded, plain;
    for (uint32_t i = 0; encoded.size() < (6u << 20); ++i) {
        // Each line has escapes and a soft line break, which the decoder removes:
        // "budget=\r\nline" becomes "budgetline". The growing number varies the line length.
        const std::string line = "caf=E9 r=E9sum=E9 na=EFve " + std::to_string(i) + " budget=\r\nline\r\n";
        encoded += line;
        plain += "caf\xE9 r\xE9sum\xE9 na\xEFve " + std::to_string(i) + " budgetline\r\n";
    }
    MIMELibBufferOutputStream decoded;
    MIMELibQuotedPrintableDecodeStream stage(&decoded, true);
    // Pieces of 4096 bytes ignore the line structure, so a cut can fall inside an escape or a soft
    // break and the decoder must carry its state over.
    for (size_t from = 0; from < encoded.size(); from += 4096) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(4096, encoded.size() - from));
        ASSERT_EQ(stage.Write(reinterpret_cast<const uint8_t*>(encoded.data()) + from, n, 0), 0u);
    }
    ASSERT_EQ(stage.Write(nullptr, 0, 1), 0u);
    // The spare byte lets a decoder that produced too much show up in the returned length.
    std::string body(plain.size() + 1, '\0');
    length = static_cast<uint32_t>(body.size());
    EXPECT_EQ(decoded.CopyOut(reinterpret_cast<uint8_t*>(body.data()), &length), plain.size());
    body.resize(length);
    // A plain truth check keeps megabytes of text out of the failure message.
    EXPECT_TRUE(body == plain);
}

// Held bodies count in the total at their places among the writes and are
// made there by every copy out, whole or cut at any length; a sink that was
// not told to hold bodies refuses them.
TEST(BufferSink, HeldBodiesAreMadeInTheirPlaces) {
    const std::string first(70000, 'f');
    const std::string body = "held body bytes";
    MIMELibBufferOutputStream plain;
    std::unique_ptr<HeldBody> offered = std::make_unique<HeldBytes>(Bytes(body.data()), 15);
    // A refused body stays with the caller, so the pointer must still be set afterwards.
    EXPECT_FALSE(plain.Hold(offered));
    EXPECT_NE(offered, nullptr);

    MIMELibBufferOutputStream sink;
    sink.HoldBodies();
    std::string expected;
    // A failed assertion in these two helpers leaves only the helper, not the test.
    auto write = [&](const std::string& text) {
        ASSERT_EQ(sink.Write(Bytes(text.data()), static_cast<uint32_t>(text.size()), 0), 0u);
        expected += text;
    };
    auto hold = [&](const std::string& text) {
        std::unique_ptr<HeldBody> held = std::make_unique<HeldBytes>(Bytes(text.data()), static_cast<uint32_t>(text.size()));
        ASSERT_TRUE(sink.Hold(held));
        // Once accepted, the body belongs to the sink and the caller's pointer is null.
        EXPECT_EQ(held, nullptr);
        expected += text;
    };
    hold(body);  // before any write
    write("ab");
    hold(body);
    hold(body);  // two in a row
    write(first);  // across blocks
    hold(body);
    write("z");
    ASSERT_EQ(sink.GetTotalSize(), expected.size());
    std::string out(expected.size(), '\0');
    // The bodies lie at 0-15, 17-32, 32-47 and 70047-70062 of 70063 bytes. Room 10 cuts the first
    // body, 16 the text "ab", 17 stops just before the second body, 40 cuts the third, and the
    // total less one stops right after the last.
    for (size_t room : {size_t{0}, size_t{1}, size_t{10}, size_t{16}, size_t{17}, size_t{40}, size_t{70020},
                        size_t{70032}, expected.size() - 1, expected.size()}) {
        // None of the texts contains this character, so a byte stored beyond the given room is
        // noticed.
        std::fill(out.begin(), out.end(), '#');
        uint32_t length = static_cast<uint32_t>(room);
        EXPECT_EQ(sink.CopyOut(reinterpret_cast<uint8_t*>(out.data()), &length), room);
        EXPECT_EQ(length, expected.size());
        EXPECT_EQ(out.substr(0, room), expected.substr(0, room)) << room;
        EXPECT_EQ(out.substr(room), std::string(expected.size() - room, '#')) << room;
    }
}

TEST(FileSink, WritesExactlyWhatItIsGivenAndClosesOnce) {
    ScratchFolder scratch;
    const WideText path = scratch.Join(QV_W("out.eml"));
    // The old content is longer than the new, so a sink that did not truncate the file would leave
    // a tail behind.
    ASSERT_TRUE(ScratchFolder::WriteFile(path, "previous content that is longer"));
    MIMELibFileOutputStream sink;
    EXPECT_FALSE(sink.IsOpen());
    ASSERT_TRUE(sink.Open(path.c_str()));
    EXPECT_EQ(sink.lastOpenError(), 0u);
    EXPECT_EQ(sink.Write(Bytes("line\r\n"), 6, 0), 0u);
    // The literal is a zero byte and an 'x'. With "line\r\n" before it the file must hold exactly
    // 8 bytes, neither cut at the zero nor changed at the line break.
    EXPECT_EQ(sink.Write(Bytes("\0x"), 2, 1), 0u);
    EXPECT_EQ(sink.Close(), 1u);
    EXPECT_EQ(sink.Close(), 0u);
    EXPECT_EQ(ReadFile(path), std::string("line\r\n\0x", 8));
    // Reopened after Close, it starts the file anew.
    ASSERT_TRUE(sink.Open(path.c_str()));
    EXPECT_EQ(sink.Write(Bytes("new"), 3, 0), 0u);
    EXPECT_EQ(sink.Close(), 1u);
    EXPECT_EQ(ReadFile(path), "new");
}

TEST(FileSink, FailedOpenKeepsTheCodeAndDropsWrites) {
    ScratchFolder scratch;
    // This folder is never created, so opening a file inside it has to fail.
    WideText path = scratch.Join(QV_W("missing"));
    path += platform::kPathSeparator;
    path += QV_W("out.eml");
    MIMELibFileOutputStream sink;
    EXPECT_FALSE(sink.Open(path.c_str()));
    EXPECT_EQ(sink.lastOpenError(), 3u);
    // A write to a sink that is not open reports success and drops the bytes. Only Open's result
    // and lastOpenError tell of the failure.
    EXPECT_EQ(sink.Write(Bytes("lost"), 4, 0), 0u);
    EXPECT_EQ(sink.Close(), 0u);
    EXPECT_FALSE(ScratchFolder::Exists(path));
}

// One callback call. The bytes are copied, so they stay comparable after the caller's buffer is
// gone, and the entity is kept only as an address.
struct Recorded {
    void* entity;
    std::string data;
    uint32_t end;
};

// Stands at the other end of the callback sink: the context pointer leads the static function back
// to its Recorder. Changing result between writes changes what the next call returns.
struct Recorder {
    std::vector<Recorded> calls;
    uint32_t result = 0;
    static uint32_t Callback(void* context, void* entity, const uint8_t* data, uint32_t length, uint32_t end) {
        auto* self = static_cast<Recorder*>(context);
        self->calls.push_back({entity, std::string(reinterpret_cast<const char*>(data), length), end});
        return self->result;
    }
};

TEST(CallbackSink, HandsEveryWriteToTheCallbackUntilClosed) {
    QVMIMEStreamOutputStream sink;
    EXPECT_EQ(sink.Write(Bytes("dropped"), 7, 0), 0u);
    Recorder recorder;
    int entity = 0;
    EXPECT_EQ(sink.SetCallback(&Recorder::Callback, &recorder, &entity), 1u);
    EXPECT_EQ(sink.Write(Bytes("ab"), 2, 0), 0u);
    // An empty write still reaches the callback, because it carries the end flag.
    EXPECT_EQ(sink.Write(Bytes(""), 0, 1), 0u);
    recorder.result = 5;
    EXPECT_EQ(sink.Write(Bytes("c"), 1, 0), 5u);
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[0].entity, &entity);
    EXPECT_EQ(recorder.calls[0].data, "ab");
    EXPECT_EQ(recorder.calls[1].end, 1u);
    EXPECT_EQ(sink.Close(), 1u);
    // The recorder would still answer 5, so the 0 shows that Close has detached the callback.
    EXPECT_EQ(sink.Write(Bytes("after"), 5, 0), 0u);
    EXPECT_EQ(recorder.calls.size(), 3u);
}

}  // namespace
}  // namespace qvmime
