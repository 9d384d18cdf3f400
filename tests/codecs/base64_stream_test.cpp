/*
 * Checks the base64 stages that take data in pieces and write to a next stream, and
 * HeldBase64Body, which makes the encoder's text from a body held whole. Most tests feed a stage,
 * record its writes as pieces of bytes plus an end flag, and compare them with a table, with the
 * uncut run or with a slow reference decoder. The encoder's writes follow its lines of 54 input
 * bytes and never carry the end flag; the decoder's come in chunks of up to 3000 bytes, the last
 * one flagged. A chained encoder therefore leaves the decoder waiting for an end call of its own.
 */
#include "codecs/base64_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codecs/base64_alphabet.h"
#include "recording_stream.h"

namespace qvmime {
namespace {

using testing::Bytes;
using testing::CutsOfMask;
using testing::EndForm;
using testing::Feed;
using testing::Joined;
using testing::Piece;
using testing::RandomBytes;
using testing::RandomCuts;
using testing::RandomFrom;
using testing::RecordingStream;

// Three "M" (4D 4D 4D) split into the 6-bit values 19, 20, 53 and 13, which are "T", "U", "1" and
// "N"; 18 such groups make the 72 characters.
const std::string kLine54(54, 'M');  // encodes to 72 characters "TU1N..."
const std::string kEncoded54 = [] {
    std::string s;
    for (int i = 0; i < 18; ++i) {
        s += "TU1N";
    }
    return s;
}();

// The end flag comes with the last data unless a test asks for an empty call after it.
std::vector<Piece> Encode(const std::string& input, const std::vector<size_t>& cuts = {},
                          EndForm endForm = EndForm::kWithLastData) {
    return testing::Run<Base64EncodeStream>(input, cuts, endForm);
}

// Unlike Encode, this ends with an empty call by default, so the decoder sees the end only after
// it has taken all the data.
std::vector<Piece> Decode(const std::string& input, const std::vector<size_t>& cuts = {},
                          EndForm endForm = EndForm::kEmptyCall) {
    return testing::Run<Base64DecodeStream>(input, cuts, endForm);
}


TEST(Base64EncodeStream, WritesLinesAndPadsAsTheTableSays) {
    struct Case {
        std::string input;
        std::vector<Piece> expected;
    };
    // A full line goes out with its CR LF as one write, and the end always makes one more write,
    // which is empty when the length is a multiple of 54. 110 bytes give two full lines, then
    // "TU0=" for the 2 bytes left over.
    const Case cases[] = {
        {"", {{"", 0}}},
        {"a", {{"YQ==", 0}}},
        {"ab", {{"YWI=", 0}}},
        {"abc", {{"YWJj", 0}}},
        {std::string("\0\xff\xfe", 3), {{"AP/+", 0}}},
        {kLine54, {{kEncoded54 + "\r\n", 0}, {"", 0}}},
        {kLine54 + "M", {{kEncoded54 + "\r\n", 0}, {"TQ==", 0}}},
        {kLine54 + kLine54 + "MM", {{kEncoded54 + "\r\n", 0}, {kEncoded54 + "\r\n", 0}, {"TU0=", 0}}},
        {std::string(51, 'M') + "M", {{kEncoded54.substr(0, 68) + "TQ==", 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Encode(c.input)) << "input length " << c.input.size();
        // An end in a call of its own must give the same writes, not just the same text.
        EXPECT_EQ(c.expected, Encode(c.input, {}, EndForm::kEmptyCall)) << "input length " << c.input.size();
    }
}

TEST(Base64EncodeStream, GivesTheSameWritesAcrossAnyCut) {
    std::mt19937 random(1);
    // The lengths sit on both sides of one line (54) and two lines (108), where a cut can fall
    // next to a line end.
    for (size_t length : {1u, 2u, 3u, 53u, 54u, 55u, 107u, 108u, 109u, 1000u, 4096u}) {
        const std::string input = RandomBytes(length, random);
        const std::vector<Piece> whole = Encode(input);
        for (int round = 0; round < 20; ++round) {
            const std::vector<size_t> cuts = RandomCuts(length, random, 1 + round % 7);
            const EndForm form = round % 2 ? EndForm::kEmptyCall : EndForm::kWithLastData;
            ASSERT_EQ(whole, Encode(input, cuts, form)) << "length " << length;
        }
    }
    // Every cut of short inputs, byte by byte included.
    for (size_t length = 1; length <= 9; ++length) {
        const std::string input = RandomBytes(length, random);
        const std::vector<Piece> whole = Encode(input);
        // One bit for each gap between two bytes, so length - 1 bits name all the ways to cut: 256
        // of them for 9 bytes.
        for (uint32_t mask = 0; mask < (1u << (length - 1)); ++mask) {
            ASSERT_EQ(whole, Encode(input, CutsOfMask(length, mask), EndForm::kEmptyCall));
        }
    }
}

TEST(Base64EncodeStream, WritesFullLinesWithCrLfAndOneShorterLastLine) {
    std::mt19937 random(2);
    for (size_t length = 0; length <= 600; ++length) {
        const std::vector<Piece> pieces = Encode(RandomBytes(length, random));
        ASSERT_FALSE(pieces.empty());
        // All writes but the last are full lines: 72 characters and CR LF make 74.
        for (size_t i = 0; i + 1 < pieces.size(); ++i) {
            ASSERT_EQ(74u, pieces[i].bytes.size());
            ASSERT_EQ("\r\n", pieces[i].bytes.substr(72));
        }
        const std::string& last = pieces.back().bytes;
        // What is left after the full lines, in groups rounded up. 100 bytes leave 46, so (46 + 2)
        // / 3 * 4 = 64 characters; 108 bytes leave 0, and (0 + 2) / 3 is 0, an empty last write.
        ASSERT_EQ(((length % 54) + 2) / 3 * 4, last.size()) << "length " << length;
        ASSERT_EQ(std::string::npos, last.find('\r'));
        for (const Piece& piece : pieces) {
            ASSERT_EQ(0u, piece.end) << "an encoder never passes the end flag";
        }
    }
}

// A held body makes what the stage writes for the same bytes, and any front
// of it: whole lines, a line cut anywhere, the last line.
TEST(HeldBase64Body, MakesTheStagesTextAndEveryFrontOfIt) {
    std::mt19937 random(5);
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 330; ++length) lengths.push_back(length);
    lengths.push_back(100000);
    for (size_t length : lengths) {
        const std::string input = RandomBytes(length, random);
        const std::string expected = Joined(Encode(input));
        const HeldBase64Body held(Bytes(input), static_cast<uint32_t>(length));
        // The size must be right before anything is made, and it counts the CR LF of each full
        // line.
        ASSERT_EQ(held.size(), expected.size()) << "length " << length;
        // The long body has a text of 1851 * 74 + 64 = 137038 characters. Trying each room would
        // take too long, so it goes in steps of 997, which fall at changing places in the 74-byte
        // lines.
        const size_t step = length > 1000 ? 997 : 1;
        for (size_t room = 0; room <= expected.size(); room += step) {
            // One byte more than the room; its "#" must survive, which shows that MakeFront stops
            // at the room.
            std::string made(room + 1, '#');
            held.MakeFront(reinterpret_cast<uint8_t*>(made.data()), static_cast<uint32_t>(room));
            ASSERT_EQ(made.substr(0, room), expected.substr(0, room)) << "length " << length << " room " << room;
            ASSERT_EQ(made[room], '#') << "length " << length << " room " << room;
        }
        // With more room than text, the 10 bytes after the text must stay untouched.
        std::string whole(expected.size() + 10, '#');
        held.MakeFront(reinterpret_cast<uint8_t*>(whole.data()), static_cast<uint32_t>(whole.size()));
        ASSERT_EQ(whole, expected + std::string(10, '#')) << "length " << length;
    }
}

TEST(Base64DecodeStream, DecodesTheTableOfTolerantCases) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Bytes outside the alphabet are skipped here, where the buffer codec counts "!" as 62. A pad
    // in first or second place voids its whole group, so "=QUJQUJD" loses "=QUJ" and gives "ABC".
    // A pad in third place leaves one byte whatever comes fourth. One character alone at the end
    // has only 6 bits and gives nothing.
    const Case cases[] = {
        {"group, CR LF, group with one pad", "QUJD\r\nQUI=\r\n", "ABCAB"},
        {"white space and high bytes anywhere", " Q\tU\xe9J\r\nD\x80\xff Q UI =", "ABCAB"},
        {"junk bytes", "Q!U*J-D.", "ABC"},
        {"two characters at the end", "QUJDQQ", "ABCA"},
        {"three characters at the end", "QUJDQUI", "ABCAB"},
        {"one character at the end", "QUJDQ", "ABC"},
        {"two pads then a group", "QQ==QUJD", "AABC"},
        {"one pad in the middle", "QUI=QUJD", "ABABC"},
        {"pad in third place, letter in fourth", "QQ=AQUJD", "AABC"},
        {"pad in first place", "=QUJQUJD", "ABC"},
        {"pad in second place", "Q=UJQUJD", "ABC"},
        {"three characters with pad at the end", "QQ=", "A"},
        {"only pads", "====", ""},
        {"nothing", "", ""},
        {"only white space", " \r\n\t", ""},
        {"all byte values", "AAECAwQFBgcICQoLDA0ODxAREhM=", std::string("\0\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17\20\21\22\23", 20)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Joined(Decode(c.input))) << c.name;
        EXPECT_EQ(c.expected, Joined(Decode(c.input, {}, EndForm::kWithLastData))) << c.name;
    }
}

TEST(Base64DecodeStream, PassesChunksOf3000BytesAndTheEndFlagLast) {
    const std::string group = "QUJD";  // 3 bytes
    std::string groups1000;
    for (int i = 0; i < 1000; ++i) {
        groups1000 += group;
    }
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::pair<size_t, uint32_t>> expected;  // size and end flag of each write
    };
    // A full chunk is held until more output or the end comes, so exactly 3000 bytes make one
    // write with the flag. Groups are not split over two chunks: 999 groups and "QQ==" give 2998
    // bytes, the next 3 do not fit in the 2 left, and so the chunk goes out short.
    const Case cases[] = {
        {"nothing", "", {{0, 1}}},
        {"3000 bytes wait for the end call", groups1000, {{3000, 1}}},
        {"3001 bytes", groups1000 + "QQ", {{3000, 0}, {1, 1}}},
        {"3000 bytes in lines", groups1000.substr(0, 2000) + "\r\n" + groups1000.substr(2000) + "\r\n",
         {{3000, 1}}},
        {"short groups leave 2 bytes of room", groups1000.substr(4) + "QQ==" + group, {{2998, 0}, {3, 1}}},
        {"6003 bytes", groups1000 + groups1000 + "QUJD", {{3000, 0}, {3000, 0}, {3, 1}}},
    };
    for (const Case& c : cases) {
        // When the end arrives must not change the chunks, as the decoder cannot know during the
        // data whether more will follow.
        for (EndForm form : {EndForm::kEmptyCall, EndForm::kWithLastData}) {
            const std::vector<Piece> pieces = Decode(c.input, {}, form);
            std::vector<std::pair<size_t, uint32_t>> seen;
            for (const Piece& piece : pieces) {
                seen.emplace_back(piece.bytes.size(), piece.end);
            }
            EXPECT_EQ(c.expected, seen) << c.name;
        }
    }
}

// The decoder's rules one character at a time, for comparison.
std::string DecodeOneByOne(const std::string& input) {
    std::string out;
    // The 6-bit values of the group being filled; 64, one above the highest of them, stands for a
    // pad.
    int group[4] = {};
    int held = 0;
    auto emit = [&] {
        // The first byte needs both of these values, so a pad in either place makes the group give
        // nothing.
        if (group[0] == 64 || group[1] == 64) return;
        // For "QUJD" the values are 16, 20, 9 and 3: 16 << 2 | 20 >> 4 = 65, (20 & 15) << 4 | 9 >>
        // 2 = 66, (9 & 3) << 6 | 3 = 67, which is "ABC".
        const char bytes[3] = {static_cast<char>(group[0] << 2 | group[1] >> 4),
                               static_cast<char>((group[1] & 15) << 4 | group[2] >> 2),
                               static_cast<char>((group[2] & 3) << 6 | group[3])};
        // The third place is looked at first, so "QQ=A" gives one byte although its fourth place
        // is a letter.
        out.append(bytes, group[2] == 64 ? 1 : group[3] == 64 ? 2 : 3);
    };
    for (unsigned char c : input) {
        const int value = kBase64Values[c];
        // A skipped byte does not take a place in the group, so groups run on across line ends and
        // junk.
        if (value < 0) continue;
        group[held++] = value;
        if (held == 4) {
            emit();
            held = 0;
        }
    }
    // A group cut short by the end is filled with pads: one character then gives nothing, two give
    // one byte and three give two.
    if (held > 0) {
        while (held < 4) group[held++] = 64;
        emit();
    }
    return out;
}

// Long runs of the alphabet (which the decoder takes many characters at a
// time), broken by a stray byte or "=" at every place, in lines of any
// length: the same bytes as one character at a time.
TEST(Base64DecodeStream, LongRunsDecodeAsOneCharacterAtATime) {
    std::mt19937 random(11);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string run = RandomFrom(alphabet, 12000, random);
    std::vector<std::string> inputs;
    // A stray "=" takes a place and shifts the grouping of what follows, while the skipped bytes
    // do not; 200 places put each of them at many distances from the start of a run.
    for (size_t at = 0; at < 200; ++at) {
        for (const char* stray : {"=", "\r\n", "\x80", " ", "==", "@"}) {
            std::string input = run.substr(0, 700);
            input.insert(at, stray);
            inputs.push_back(input);
        }
    }
    for (size_t line : {64u, 76u, 100u, 4096u}) {
        std::string input;
        // 100 is no multiple of 3 but is one of 4, and substr shortens the last line where the run
        // does not fill it.
        for (size_t at = 0; at < run.size(); at += line) input += run.substr(at, line) + "\r\n";
        inputs.push_back(input);
    }
    inputs.push_back(run);
    for (const std::string& input : inputs) {
        ASSERT_EQ(Joined(Decode(input)), DecodeOneByOne(input)) << input.substr(0, 80);
    }
}

TEST(Base64DecodeStream, GivesTheSameWritesAcrossAnyCut) {
    std::mt19937 random(3);
    // The alphabet stands here twice, against 9 other bytes, so about one byte in 15 breaks a
    // group or is skipped.
    const std::string messy = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                              "= \r\n\t\x80\xff!.";
    std::vector<std::string> inputs;
    for (size_t length : {1u, 5u, 77u, 4000u, 9000u}) {
        inputs.push_back(RandomFrom(messy, length, random));
        // Well-formed lines with CR LF, as the encoder writes them.
        RecordingStream sink;
        Base64EncodeStream encoder(&sink);
        const std::string data = RandomBytes(length, random);
        ASSERT_EQ(encoder.Write(Bytes(data), static_cast<uint32_t>(data.size()), 1), 0u);
        inputs.push_back(sink.Text());
    }
    for (const std::string& input : inputs) {
        // The writes are compared with their sizes and flags, so a cut may not move a chunk border
        // either.
        const std::vector<Piece> whole = Decode(input);
        for (int round = 0; round < 20; ++round) {
            const std::vector<size_t> cuts = RandomCuts(input.size(), random, 1 + round % 9);
            const EndForm form = round % 2 ? EndForm::kEmptyCall : EndForm::kWithLastData;
            ASSERT_EQ(whole, Decode(input, cuts, form)) << "length " << input.size();
        }
    }
    // Short enough for every cut: the longest has 10 bytes and so 512 masks. They put cuts inside
    // a group, between CR and LF and between two pads.
    for (const std::string input : {"QUJD\r\nQQ==", "Q U=J\r\nD=", "QQ==QU\xffJD"}) {
        const std::vector<Piece> whole = Decode(input);
        for (uint32_t mask = 0; mask < (1u << (input.size() - 1)); ++mask) {
            ASSERT_EQ(whole, Decode(input, CutsOfMask(input.size(), mask))) << input << " mask " << mask;
        }
    }
}

TEST(Base64Stream, DecodesWhatItEncodes) {
    std::mt19937 random(4);
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 3000; length += 1 + random() % 13) {
        lengths.push_back(length);
    }
    for (size_t length = 50; length <= 60; ++length) {
        lengths.push_back(length);
        lengths.push_back(length + 54);
        lengths.push_back(length + 54 * 55);
    }
    for (size_t length : lengths) {
        const std::string data = RandomBytes(length, random);
        RecordingStream decoded;
        Base64DecodeStream decoder(&decoded);
        Base64EncodeStream encoder(&decoder);
        ASSERT_EQ(0u, encoder.Write(Bytes(data), static_cast<uint32_t>(data.size()), 1));
        // The encoder does not pass the end flag on, so the decoder still holds its last chunk
        // until this call.
        ASSERT_EQ(0u, decoder.Write(nullptr, 0, 1));
        ASSERT_EQ(data, decoded.Text()) << "length " << length;
    }
}

TEST(Base64Stream, StopsAtTheFirstFailingWriteOfNext) {
    using testing::WriteIntoFailingNext;
    // 200 full lines for the encoder and, decoded, more than three chunks of 3000 bytes, so a
    // second write of next surely comes in both directions.
    const std::string data(54 * 200, 'x');
    const std::string text = Joined(Encode(data));
    for (uint32_t failOn : {1u, 2u}) {
        const auto encoded = WriteIntoFailingNext<Base64EncodeStream>(data, 1, failOn, 5);
        EXPECT_EQ(5u, encoded.code);
        // The count of calls shows that nothing more was written after the failure.
        EXPECT_EQ(failOn, encoded.calls);
        const auto decoded = WriteIntoFailingNext<Base64DecodeStream>(text, 0, failOn, 112);
        EXPECT_EQ(112u, decoded.code);
        EXPECT_EQ(failOn, decoded.calls);
    }
}

TEST(Base64Stream, SwallowsEverythingWithoutNext) {
    Base64EncodeStream encoder(nullptr);
    Base64DecodeStream decoder(nullptr);
    const std::string data = "QUJD";
    // Without a next the stages still report success, 0 from Write and 1 from Close.
    EXPECT_EQ(0u, encoder.Write(Bytes(data), 4, 1));
    EXPECT_EQ(0u, decoder.Write(Bytes(data), 4, 1));
    EXPECT_EQ(1u, encoder.Close());
    EXPECT_EQ(1u, decoder.Close());
}

}  // namespace
}  // namespace qvmime
