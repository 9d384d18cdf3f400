/*
 * Checks the quoted-printable stages that take data in pieces and write to a next stream. The
 * encoder writes line by line, breaks long lines and holds back white space until it knows whether
 * a line ends there; the decoder passes literal runs on from the caller's memory and may instead
 * gather its output or store it into room that next offers. Tables fix the exact writes, and
 * random or fully enumerated cuts show what must stay the same when the data arrives in pieces.
 * Encoder and decoder are then chained, also over text whose CR LF has become LF.
 */
#include "codecs/quoted_printable_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// The end flag comes with the last data by default. That matters here: with an empty end call, a
// last line that is just full gets one more soft line break.
std::vector<Piece> Encode(const std::string& input, const std::vector<size_t>& cuts = {},
                          EndForm endForm = EndForm::kWithLastData) {
    return testing::Run<QuotedPrintableEncodeStream>(input, cuts, endForm);
}

// Ends with an empty call by default, so the end flag arrives after all the data was decoded.
std::vector<Piece> Decode(const std::string& input, const std::vector<size_t>& cuts = {},
                          EndForm endForm = EndForm::kEmptyCall) {
    return testing::Run<MIMELibQuotedPrintableDecodeStream>(input, cuts, endForm);
}


std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Text mixes that reach every rule: line ends, held white space before them,
// dots at line starts, escapes and long lines.
const std::string kTextMix = "abcdefghij klmnop \t\r\n.=!~\xe9\x01 ";

TEST(QuotedPrintableEncodeStream, EncodesTheTableOfCases) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<Piece> expected;
    };
    // A space or tab waits for the next byte: before a line end or the end of data it becomes =20
    // or =09, otherwise it is written as it is. A dot counts as first in its line while only held
    // white space stands before it, hence " =2E". From 72 characters on, more data brings a soft
    // line break, but an escape is not split: 70 letters and "=E9" make 73 before the break. A CR
    // ends a write, and the LF after it goes out as a write of its own.
    const Case cases[] = {
        {"equals sign", "a=b", {{"a=3Db", 0}}},
        {"dot starting the data", ".a", {{"=2Ea", 0}}},
        {"dot after a character", "a.", {{"a.", 0}}},
        {"dot after a held space", " .", {{" =2E", 0}}},
        {"dot after LF", "a\n.b", {{"a\n", 0}, {"=2Eb", 0}}},
        {"space at the end", "a ", {{"a=20", 0}}},
        {"tab at the end", "a\t", {{"a=09", 0}}},
        {"space before CR LF", "a \r\nb", {{"a=20\r", 0}, {"\n", 0}, {"b", 0}}},
        {"LF as the last byte", "a \r\n", {{"a=20\r", 0}, {"\n", 0}, {"", 0}}},
        {"lone CR", "a\rb", {{"a\r", 0}, {"b", 0}}},
        {"spaces inside a line", "a b  c", {{"a b  c", 0}}},
        {"100 letters", Repeat('x', 100), {{Repeat('x', 72) + "=\r\n", 0}, {Repeat('x', 28), 0}}},
        {"72 letters", Repeat('x', 72), {{Repeat('x', 72), 0}}},
        {"73 letters", Repeat('x', 73), {{Repeat('x', 72) + "=\r\n", 0}, {"x", 0}}},
        {"dot after a soft line break", Repeat('x', 72) + ".", {{Repeat('x', 72) + "=\r\n", 0}, {"=2E", 0}}},
        {"space before a soft line break",
         Repeat('x', 71) + "  y",
         {{Repeat('x', 71) + "  =\r\n", 0}, {"y", 0}}},
        {"held space written at the limit", Repeat('x', 71) + " y", {{Repeat('x', 71) + " y", 0}}},
        {"escape crossing the limit",
         Repeat('x', 70) + "\xe9z",
         {{Repeat('x', 70) + "=E9=\r\n", 0}, {"z", 0}}},
        {"count starts again after LF",
         Repeat('x', 70) + "\n" + Repeat('y', 73),
         {{Repeat('x', 70) + "\n", 0}, {Repeat('y', 72) + "=\r\n", 0}, {"y", 0}}},
        {"control and high bytes", std::string("\x00\x7f\x80\xff\x0b", 5), {{"=00=7F=80=FF=0B", 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Encode(c.input)) << c.name;
    }
}

TEST(QuotedPrintableEncodeStream, EscapesExactlyTheSpecialCharactersAmongPrintables) {
    const std::string special = "!\"#$@[\\]^`{|}~=";
    // Starts at 33, as a space would be judged by what follows it. The "a" in front keeps the dot
    // from standing at a line start, where it would be escaped.
    for (int b = 33; b <= 126; ++b) {
        const std::string input = std::string("a") + static_cast<char>(b);
        const std::string text = Joined(Encode(input));
        if (special.find(static_cast<char>(b)) != std::string::npos) {
            // "=", two hex digits and the closing NUL; "!" is 33 and gives "=21".
            char escape[4];
            std::snprintf(escape, sizeof escape, "=%02X", b);
            EXPECT_EQ(std::string("a") + escape, text) << "byte " << b;
        } else {
            EXPECT_EQ(input, text) << "byte " << b;
        }
    }
}

TEST(QuotedPrintableEncodeStream, EndsWithAnEmptyCallAsWithTheLastData) {
    for (const std::string& input : std::vector<std::string>{"", "abc", "abc ", "abc\t", "a\r\n", "=.", Repeat('q', 200)}) {
        // Compares only the joined text, since an empty end call may spread the same bytes over
        // other writes.
        EXPECT_EQ(Joined(Encode(input)), Joined(Encode(input, {}, EndForm::kEmptyCall))) << input;
    }
    // A line that is full when the data ends gets its soft line break before
    // the empty end call; it decodes to the same data.
    EXPECT_EQ(Repeat('x', 72) + "=\r\n", Joined(Encode(Repeat('x', 72), {}, EndForm::kEmptyCall)));
}

TEST(QuotedPrintableEncodeStream, GivesTheSameWritesAcrossAnyCut) {
    std::mt19937 random(11);
    std::vector<std::string> inputs;
    for (size_t length : {3u, 80u, 1000u, 5000u}) {
        inputs.push_back(RandomBytes(length, random));
        inputs.push_back(RandomFrom(kTextMix, length, random));
        // Mostly letters, with a space or line end about every fourth byte, so many held spaces
        // meet line ends.
        inputs.push_back(RandomFrom("xxxxxxxxxxxxxxx  \r\n", length, random));
    }
    for (const std::string& input : inputs) {
        const std::vector<Piece> whole = Encode(input);
        for (int round = 0; round < 20; ++round) {
            // Uses the default end form for both sides, so the last line is closed in the same way
            // with and without cuts.
            ASSERT_EQ(whole, Encode(input, RandomCuts(input.size(), random, 1 + round % 9)))
                << "length " << input.size();
        }
    }
    // Short inputs with a line end, held white space or an escape next to each other, tried with
    // every cut, so that what the encoder must remember between calls is put to use.
    for (const std::string input : {"a \r\n.b", " \t\r", "x=\xff ", ". .\n."}) {
        const std::vector<Piece> whole = Encode(input);
        for (uint32_t mask = 0; mask < (1u << (input.size() - 1)); ++mask) {
            ASSERT_EQ(whole, Encode(input, CutsOfMask(input.size(), mask))) << input << " mask " << mask;
        }
    }
}

TEST(QuotedPrintableEncodeStream, WritesShortLinesWithoutWhiteSpaceAtTheirEnds) {
    std::mt19937 random(12);
    for (int round = 0; round < 50; ++round) {
        // Random bytes are mostly escapes; the text mix brings the line ends, dots and white
        // space.
        const std::string input = round % 2 ? RandomBytes(2000, random) : RandomFrom(kTextMix, 2000, random);
        const std::vector<Piece> pieces = Encode(input);
        for (size_t i = 0; i < pieces.size(); ++i) {
            std::string line = pieces[i].bytes;
            ASSERT_EQ(0u, pieces[i].end);
            // One write per line: CR and LF only at the end of a write.
            const size_t lineEnd = line.find_first_of("\r\n");
            // Allows three forms: no line end at all, one byte that is the last of the write, or
            // CR LF closing it.
            ASSERT_TRUE(lineEnd == std::string::npos || lineEnd + 1 == line.size() ||
                        line.substr(lineEnd) == "\r\n")
                << line;
            if (line.size() >= 3 && line.substr(line.size() - 3) == "=\r\n") {
                line.resize(line.size() - 3);
                // A soft line break comes only after the text that reached 72. After 71 characters
                // a held space and a three-character escape may still go out together, and 71 + 1
                // + 3 = 75.
                ASSERT_LE(line.size(), 75u) << "soft-broken line";
            } else if (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
                line.pop_back();
            }
            ASSERT_LE(line.size(), 76u);
            // Something was cut off above, or nothing follows. A write that merely stops in the
            // middle of a line is not judged.
            const bool endsALine = pieces[i].bytes != line || i + 1 == pieces.size();
            // The tail is what was cut off above. White space before "=" CR LF is fine, as the "="
            // protects it: 71 letters and two spaces keep both.
            if (endsALine && !line.empty() && pieces[i].bytes.substr(line.size()) != "=\r\n") {
                ASSERT_NE(' ', line.back()) << "white space left at a line end";
                ASSERT_NE('\t', line.back()) << "white space left at a line end";
            }
        }
    }
}

TEST(MIMELibQuotedPrintableDecodeStream, DecodesTheTableOfCases) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // An "=" that starts no valid form stays as text together with the byte that showed it: in
    // "==41" both signs stay and "41" is not decoded. White space between "=" and a line end goes
    // with the soft line break, but before a letter it is kept. A form that the end cuts off, such
    // as "=4" or "=" CR, is dropped.
    const Case cases[] = {
        {"escape", "=41", "A"},
        {"lower-case hex", "=4a=e9", "J\xe9"},
        {"single digit at the end", "ab=4", "ab"},
        {"equals sign at the end", "ab=", "ab"},
        {"two non-hex letters", "=GH", "=GH"},
        {"hex then non-hex", "=4G", "=4G"},
        {"soft line break", "ab=\r\ncd", "abcd"},
        {"soft line break after white space", "ab= \t\r\ncd", "abcd"},
        {"soft line break with LF only after white space", "ab= \ncd", "abcd"},
        {"soft line break with LF only", "ab=\ncd", "abcd"},
        {"soft line breaks with LF only, first and in a row", "=\n=\nab=\n=41", "abA"},
        {"LF alone after an escape stays", "=41\nb", "A\nb"},
        {"white space then a letter", "ab= \tx", "ab=x"},
        {"two equals signs", "==41", "==41"},
        {"CR LF and spaces stay", "a \r\n b\n", "a \r\n b\n"},
        {"nothing", "", ""},
        {"unfinished soft line break", "ab=\r", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Joined(Decode(c.input))) << c.name;
        // Whether the end comes alone or with the data, an unfinished form must be settled in the
        // same way.
        EXPECT_EQ(c.expected, Joined(Decode(c.input, {}, EndForm::kWithLastData))) << c.name;
    }
}

TEST(MIMELibQuotedPrintableDecodeStream, PassesRunsWholeAndEachEscapeAsOneWrite) {
    struct Case {
        const char* name;
        std::string input;
        EndForm form;
        std::vector<Piece> expected;
    };
    // The flag goes with the last bytes when the stage knows them as the last, as in "ab=41",
    // where "A" carries it. If nothing is left to write, as after a soft line break, an empty
    // write brings the flag instead.
    const Case cases[] = {
        {"run then empty end call", "hello world\r\n", EndForm::kEmptyCall, {{"hello world\r\n", 0}, {"", 1}}},
        {"run carrying the end", "hello world\r\n", EndForm::kWithLastData, {{"hello world\r\n", 1}}},
        {"escape between runs", "ab=41cd", EndForm::kWithLastData, {{"ab", 0}, {"A", 0}, {"cd", 1}}},
        {"escape at the end", "ab=41", EndForm::kWithLastData, {{"ab", 0}, {"A", 1}}},
        {"malformed escape", "=4x", EndForm::kWithLastData, {{"=4x", 1}}},
        {"soft break at the end", "ab=\r\n", EndForm::kWithLastData, {{"ab", 0}, {"", 1}}},
        {"soft break with LF only at the end", "ab=\n", EndForm::kWithLastData, {{"ab", 0}, {"", 1}}},
        {"soft break with LF only between runs", "ab=\ncd", EndForm::kWithLastData, {{"ab", 0}, {"cd", 1}}},
        {"unfinished escape at the end", "ab=4", EndForm::kWithLastData, {{"ab", 0}, {"", 1}}},
        {"empty end call alone", "", EndForm::kEmptyCall, {{"", 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Decode(c.input, {}, c.form)) << c.name;
    }
}

TEST(MIMELibQuotedPrintableDecodeStream, PassesRunsStraightFromTheCallersData) {
    // Records where the data lies instead of what it is. Empty writes are left out, as their
    // pointer says nothing.
    struct PointerStream : MIMELibOutputStream {
        uint32_t Close() override { return 1; }
        uint32_t Write(const uint8_t* data, uint32_t length, uint32_t) override {
            if (length > 0) {
                firsts.push_back(data);
            }
            return 0;
        }
        std::vector<const uint8_t*> firsts;
    } sink;
    // "plain text" is 10 bytes and "=41" takes 3, so "more" starts at offset 13.
    const std::string input = "plain text=41more";
    MIMELibQuotedPrintableDecodeStream stage(&sink);
    ASSERT_EQ(0u, stage.Write(Bytes(input), static_cast<uint32_t>(input.size()), 1));
    // The run, the decoded "A" and the second run. The address of the "A" is not checked, because
    // that byte does not stand in the input.
    ASSERT_EQ(3u, sink.firsts.size());
    EXPECT_EQ(Bytes(input), sink.firsts[0]);
    EXPECT_EQ(Bytes(input) + 13, sink.firsts[2]);
}

TEST(MIMELibQuotedPrintableDecodeStream, DecodesTheSameAcrossAnyCut) {
    std::mt19937 random(13);
    // Five "=" among hex digits, other letters, white space and line ends, so broken and whole
    // forms come close together.
    const std::string malformed = "=====AaFf09Gg \t\r\n\r\nxyz\xe9";
    std::vector<std::string> inputs;
    for (size_t length : {2u, 50u, 700u, 6000u}) {
        inputs.push_back(RandomFrom(malformed, length, random));
        inputs.push_back(RandomBytes(length, random));
        // The encoder's own output is the well-formed case beside the broken ones.
        inputs.push_back(Joined(Encode(RandomFrom(kTextMix, length, random))));
    }
    for (const std::string& input : inputs) {
        const std::string whole = Joined(Decode(input));
        for (int round = 0; round < 20; ++round) {
            const EndForm form = round % 2 ? EndForm::kEmptyCall : EndForm::kWithLastData;
            const std::vector<Piece> pieces = Decode(input, RandomCuts(input.size(), random, 1 + round % 9), form);
            // Only the bytes are compared: a cut inside a literal run splits it, as the run is
            // passed on in the call that brought it.
            ASSERT_EQ(whole, Joined(pieces)) << "length " << input.size();
            for (size_t i = 0; i < pieces.size(); ++i) {
                ASSERT_EQ(i + 1 == pieces.size() ? 1u : 0u, pieces[i].end) << "the end flag comes once, last";
            }
        }
    }
    for (const std::string input :
         {"a=4A=\r\nb", "= \t\r\nx", "=\r=\n=4", "== \tq=4g=", "x=\r\r\n", "a=\nb=\n=\n", "=\n=41\n= \n"}) {
        const std::string whole = Joined(Decode(input));
        // Each mask is one way to cut, so a form such as "=" CR LF or "=4A" is also fed byte by
        // byte. The longest input has 9 bytes and so 256 masks.
        for (uint32_t mask = 0; mask < (1u << (input.size() - 1)); ++mask) {
            ASSERT_EQ(whole, Joined(Decode(input, CutsOfMask(input.size(), mask)))) << input << " mask " << mask;
        }
    }
}

// Text made of what a decoder meets: literal runs of any length and the
// escapes, soft line breaks and malformed forms between them.
std::string QuotedPrintableLike(size_t length, std::mt19937& random) {
    static const char* const kForms[] = {
        "=41", "=e9", "=Fa", "=0d", "=\r\n", "=\n", "= \t\r\n", "=\t\n", "=\r\r\n", "= x", "=\rq",
        "=G1", "=4x", "=4\n", "==", "=", " \r\n", "\t\n", "\r\n", "\n", "\xe9"};
    std::string s;
    // Stops at the first form that reaches the length, so the text may be somewhat longer than
    // asked, but it does not end inside a form by cutting.
    while (s.size() < length) {
        // A run may be empty, which puts two forms side by side, such as "=" and then "=41".
        s.append(std::uniform_int_distribution<size_t>(0, 40)(random), 'q');
        s += kForms[std::uniform_int_distribution<size_t>(0, std::size(kForms) - 1)(random)];
    }
    return s;
}

// Gathering changes only how the bytes are cut: after every call the
// gathering decoder has handed on exactly what the plain one has, in pieces
// of at most kGatherSize bytes (a longer piece only when a run alone is
// longer), the end flag once on the last write; a failing next stops it.
TEST(MIMELibQuotedPrintableDecodeStream, GatheringGivesTheSameBytesByEveryCallInFewWrites) {
    std::mt19937 random(29);
    const std::string malformed = "=====AaFf09Gg \t\r\n\r\nxyz\xe9";
    std::vector<std::string> inputs;
    for (size_t length : {3u, 900u, 20000u}) {
        inputs.push_back(RandomFrom(malformed, length, random));
        inputs.push_back(Joined(Encode(RandomFrom(kTextMix, length, random))));
        inputs.push_back(QuotedPrintableLike(length, random));
    }
    // One escape between two long literal runs, for the rule that a run may be longer than a
    // gathered piece.
    inputs.push_back(Repeat('r', 10000) + "=41" + Repeat('s', 3000));
    constexpr uint32_t kGather = MIMELibQuotedPrintableDecodeStream::kGatherSize;
    for (const std::string& input : inputs) {
        for (int round = 0; round < 6; ++round) {
            RecordingStream plainSink, gatherSink;
            // The second argument turns gathering on; otherwise both stages get the same calls.
            MIMELibQuotedPrintableDecodeStream plain(&plainSink), gathering(&gatherSink, true);
            std::vector<size_t> cuts = RandomCuts(input.size(), random, 1 + round * 300);
            // The size itself as the last cut makes the loop's final call bring the rest of the
            // input and the end flag.
            cuts.push_back(input.size());
            size_t from = 0, plainBytes = 0, gatherBytes = 0, plainSeen = 0, gatherSeen = 0;
            for (size_t i = 0; i < cuts.size(); ++i) {
                const auto n = static_cast<uint32_t>(cuts[i] - from);
                const uint32_t end = i + 1 == cuts.size() ? 1 : 0;
                ASSERT_EQ(0u, plain.Write(Bytes(input) + from, n, end));
                ASSERT_EQ(0u, gathering.Write(Bytes(input) + from, n, end));
                // Adds only the writes that came since the last call, so both sums stand for all
                // bytes handed on so far.
                for (; plainSeen < plainSink.pieces.size(); ++plainSeen) plainBytes += plainSink.pieces[plainSeen].bytes.size();
                const size_t writes = gatherSink.pieces.size() - gatherSeen;
                for (; gatherSeen < gatherSink.pieces.size(); ++gatherSeen) {
                    gatherBytes += gatherSink.pieces[gatherSeen].bytes.size();
                }
                // Checked after each call, not just at the end: gathering may not hold decoded
                // bytes back until a later call.
                ASSERT_EQ(plainBytes, gatherBytes) << "after call " << i;
                // A full gathering buffer may go out once for each kGather input bytes, and two
                // more writes are allowed, so a call with little data makes at most two however
                // many escapes it has.
                EXPECT_LE(writes, n / kGather + 2) << "call " << i;
                from = cuts[i];
            }
            ASSERT_EQ(plainSink.Text(), gatherSink.Text());
            for (size_t i = 0; i < gatherSink.pieces.size(); ++i) {
                // The end flag may stand only on the last write, although the loop above also
                // makes calls without new output.
                ASSERT_EQ(i + 1 == gatherSink.pieces.size() ? 1u : 0u, gatherSink.pieces[i].end);
            }
        }
    }
    RecordingStream failing;
    failing.failOnCall = 1;
    failing.failCode = 112;
    MIMELibQuotedPrintableDecodeStream stage(&failing, true);
    const std::string encoded = "ab=41cd=42ef\r\n=43";
    // The code of next comes back from the call, and next is not tried a second time. The end flag
    // is 0, so this shows that the bytes are handed on, and fail, without waiting for the end.
    EXPECT_EQ(112u, stage.Write(Bytes(encoded), static_cast<uint32_t>(encoded.size()), 0));
    EXPECT_EQ(1u, failing.calls);
}

// A next that offers storage of its own (Room) of a size it picks anew
// each time, from a byte to all that was asked for, and checks that the
// stage stores nothing past what it offered.
class RoomOfferingStream : public RecordingStream {
public:
    explicit RoomOfferingStream(uint32_t seed) : random_(seed) {}
    // Answers a request for up to most bytes with storage that stays valid until the next Room
    // call, or with null, after which the stage has to manage without it.
    uint8_t* Room(uint32_t most, uint32_t* room) override {
        static constexpr uint32_t kSizes[] = {1, 4, 5, 63, 64, 65, 90, 95, 96, 97, 100, 127, 128, 129, 300};
        // There are 15 sizes, so pick runs from 0 to 17: 0 offers nothing, 1 to 15 take a size
        // from the table, cut down to most, and 16 and 17 offer all that was asked for.
        const uint32_t pick = random_() % (std::size(kSizes) + 3);
        if (pick == 0) return nullptr;  // none just now
        const uint32_t offered = pick <= std::size(kSizes) ? std::min(most, kSizes[pick - 1]) : most;
        // Filled anew each time with kGuard extra bytes behind the offer, so a store past it, even
        // one that is never committed, changes a "#".
        storage_.assign(offered + kGuard, '#');
        offered_ = offered;
        *room = offered;
        return reinterpret_cast<uint8_t*>(storage_.data());
    }
    void Commit(uint32_t n) override {
        // Committing more than the last offer would claim bytes the stage had no right to store.
        EXPECT_LE(n, offered_);
        EXPECT_EQ(storage_.substr(offered_), std::string(kGuard, '#')) << "stored past the room";
        text += storage_.substr(0, n);
        // The offer is used up, so a second Commit without a new Room call fails the checks above.
        offered_ = 0;
    }
    uint32_t Write(const uint8_t* data, uint32_t length, uint32_t end) override {
        // Written bytes join the committed ones here, so text keeps the order of both ways. The
        // base class records only the writes, which is where the end flag can be seen.
        text.append(reinterpret_cast<const char*>(data), length);
        return RecordingStream::Write(data, length, end);
    }
    std::string text;  // what was committed and written, in order

private:
    static constexpr size_t kGuard = 40;
    std::mt19937 random_;
    std::string storage_;
    uint32_t offered_ = 0;
};

// Stored in place into whatever room next offers, cut anywhere, the bytes
// are the plain decoder's, and every call hands on all its output.
TEST(MIMELibQuotedPrintableDecodeStream, GatheringIntoTheRoomOfNextDecodesAlike) {
    std::mt19937 random(31);
    std::vector<std::string> inputs;
    // 95, 96 and 97 are also among the offered sizes, so input and room can be nearly alike.
    for (size_t length : {2u, 95u, 96u, 97u, 700u, 30000u}) {
        inputs.push_back(QuotedPrintableLike(length, random));
        inputs.push_back(Joined(Encode(RandomBytes(length, random))));
        inputs.push_back(RandomFrom("=====AaFf09Gg \t\r\n\r\nxyz\xe9", length, random));
        inputs.push_back(RandomFrom("abcdefghijklmnopqrstuvwxyz=", length, random));
    }
    // Adds a soft line break with a long stretch of white space after its "=", which gives no
    // output but has to be read to its end.
    inputs.push_back(Repeat('r', 10000) + "=41" + Repeat('s', 3000) + "= \t \t \t \t \t \t \t \t \t \t \t \t \r\nq");
    for (const std::string& input : inputs) {
        // A different k gives other cuts and, as the seed, another row of offers.
        for (uint32_t k : {1u, 9u, 500u, 100000u}) {
            const std::vector<size_t> cuts = RandomCuts(input.size(), random, k);
            RoomOfferingStream room(k);
            MIMELibQuotedPrintableDecodeStream stage(&room, true);
            ASSERT_EQ(0u, Feed(stage, input, cuts, EndForm::kWithLastData));
            // The plain decoder with the same cuts is the measure; its writes differ, so only the
            // joined text counts.
            ASSERT_EQ(room.text, Joined(Decode(input, cuts))) << input.size() << " cut 1/" << k;
            // Even if all bytes were stored in place, a Write has to come at the end, because
            // Commit cannot carry the flag.
            ASSERT_FALSE(room.pieces.empty());
            EXPECT_EQ(1u, room.pieces.back().end);
        }
    }
}

TEST(QuotedPrintableStream, DecodesWhatItEncodes) {
    std::mt19937 random(14);
    for (int round = 0; round < 200; ++round) {
        const size_t length = random() % 3001;
        // Odd rounds take random bytes, even ones the text mix, in which spaces, dots and line
        // ends are far more common.
        const std::string data = round % 2 ? RandomBytes(length, random) : RandomFrom(kTextMix, length, random);
        RecordingStream decoded;
        MIMELibQuotedPrintableDecodeStream decoder(&decoded);
        QuotedPrintableEncodeStream encoder(&decoder);
        ASSERT_EQ(0u, encoder.Write(Bytes(data), static_cast<uint32_t>(data.size()), 1));
        // The encoder does not pass the end flag on, so the decoder needs an end call of its own.
        ASSERT_EQ(0u, decoder.Write(nullptr, 0, 1));
        ASSERT_EQ(data, decoded.Text());
    }
    // Moves the byte with a rule of its own across the limit of 72, so that a space, a dot or an
    // escape falls before, on and after the soft line break.
    for (size_t length = 68; length <= 80; ++length) {
        for (const char tail : {' ', '.', '=', 'x'}) {
            const std::string data = Repeat('x', length) + tail + Repeat('y', length);
            ASSERT_EQ(data, Joined(Decode(Joined(Encode(data))))) << length << tail;
        }
    }
}

// Text stored with LF line ends: the encoder's soft line breaks "=" CR LF
// arrive as "=" LF, and data without CR still decodes to itself, whatever
// the cut.
TEST(QuotedPrintableStream, DecodesWhatItEncodesAfterCrLfBecameLf) {
    std::mt19937 random(15);
    // The encoder leaves a CR of the data unescaped, so dropping CR from the stored text would
    // lose it; the mix therefore has none.
    const std::string mixWithoutCr = "abcdefghij klmnop \t\n.=!~\xe9\x01 ";
    for (int round = 0; round < 100; ++round) {
        const std::string data = RandomFrom(mixWithoutCr, random() % 3001, random);
        std::string stored;
        for (char c : Joined(Encode(data))) {
            // Drops the CR of the soft line breaks, the only ones in this text.
            if (c != '\r') stored += c;
        }
        ASSERT_EQ(data, Joined(Decode(stored)));
        // With cuts, the "=" and its LF may come in different calls.
        ASSERT_EQ(data, Joined(Decode(stored, RandomCuts(stored.size(), random, 1 + round % 9))));
    }
}

TEST(QuotedPrintableStream, StopsAtTheFirstFailingWriteOfNext) {
    using testing::WriteIntoFailingNext;
    // The first 500 letters alone need several soft-broken lines, so a third write surely comes.
    const std::string text = Repeat('x', 500) + "\r\n" + Repeat('y', 500);
    // The first three writes are "ab", the decoded "A" and "cd", so the failure falls on a run, on
    // an escape and on a run again.
    const std::string encoded = "ab=41cd=42ef\r\n=43";
    for (uint32_t failOn : {1u, 2u, 3u}) {
        const auto lines = WriteIntoFailingNext<QuotedPrintableEncodeStream>(text, 1, failOn, 5);
        EXPECT_EQ(5u, lines.code);
        // As many calls as the number of the failing one: the stage stops there although more
        // output was due.
        EXPECT_EQ(failOn, lines.calls);
        const auto bytes = WriteIntoFailingNext<MIMELibQuotedPrintableDecodeStream>(encoded, 1, failOn, 112);
        EXPECT_EQ(112u, bytes.code);
        EXPECT_EQ(failOn, bytes.calls);
    }
}

TEST(QuotedPrintableStream, SwallowsEverythingWithoutNext) {
    QuotedPrintableEncodeStream encoder(nullptr);
    MIMELibQuotedPrintableDecodeStream decoder(nullptr);
    // Ends in a space, so the encoder has one held back when the end comes and must settle it
    // without a next.
    const std::string data = "a=41 ";
    EXPECT_EQ(0u, encoder.Write(Bytes(data), 5, 1));
    EXPECT_EQ(0u, decoder.Write(Bytes(data), 5, 1));
    EXPECT_EQ(1u, encoder.Close());
    EXPECT_EQ(1u, decoder.Close());
}

}  // namespace
}  // namespace qvmime
