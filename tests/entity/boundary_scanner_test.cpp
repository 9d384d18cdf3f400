/*
 * Checks that a scanner finds the delimiter lines of a boundary in text that arrives in arbitrary
 * pieces, and passes the remaining bytes on as part data. ScanAll drives it: it repeats Scan until
 * a piece is used up, Collect appends the bytes to a Transcript, and a marker is added whenever a
 * step completes a line. A table of inputs and expected transcripts fixes the results, first uncut
 * and then under many cuts. Long random texts compare coarse feeding with bytewise feeding, and
 * the last tests look at write counts, withheld bytes and a refused write.
 */
#include "entity/boundary_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qvmime {
namespace {

// What the scanner made of an input: part bytes, with "[d]" for each
// delimiter line and "[c]" for each closing one.
struct Transcript {
    std::string text;
    // Counted apart from the text, because the same text may arrive in one write or in many.
    uint32_t writes = 0;
};

// The scanner's callback for part bytes; context is the Transcript handed to Scan. Returning 0
// lets the scan go on, whereas Refuse below returns a code to stop it.
uint32_t Collect(void* context, const uint8_t* data, uint32_t length) {
    auto* transcript = static_cast<Transcript*>(context);
    transcript->text.append(reinterpret_cast<const char*>(data), length);
    ++transcript->writes;
    return 0;
}

// Feeds input in pieces whose lengths are given (the rest goes last), then
// ends the input.
Transcript ScanAll(const char* boundary, const std::string& input, const std::vector<size_t>& cuts,
                   bool lineStart = false) {
    // Cuts are ascending end offsets into input, not lengths: {2, 5} feeds bytes 0-1, then 2-4,
    // then the rest. A cut at 0 or at the end of the input feeds nothing extra.
    BoundaryScanner scanner;
    scanner.SetBoundary(boundary);
    if (lineStart) scanner.StartAfterLineBreak();
    Transcript transcript;
    size_t begin = 0;
    auto feed = [&](size_t end) {
        // One Scan call may stop short of the piece's end, as a step reports at most one delimiter
        // line. With "pre\r\n--X\r\nA" the marker must be added before A is scanned, giving
        // "pre[d]A".
        while (begin < end) {
            BoundaryScanner::Step step;
            uint32_t code = scanner.Scan(reinterpret_cast<const uint8_t*>(input.data()) + begin,
                                         static_cast<uint32_t>(end - begin), Collect, &transcript, step);
            EXPECT_EQ(code, 0u);
            // begin advances only by step.used, so a step that used nothing would bring the loop
            // no nearer to its end.
            EXPECT_GT(step.used, 0u);
            begin += step.used;
            if (step.lineComplete) transcript.text += step.closing ? "[c]" : "[d]";
        }
    };
    for (size_t cut : cuts) feed(cut);
    feed(input.size());
    // A closing line may end with the input, without a line break, so no step completes it:
    // "A\r\n--X--" gives "A[c]" only through this question. It is asked before DropWithheld gives
    // up the held bytes.
    if (scanner.HoldsClosingDelimiter()) transcript.text += "[c]";
    scanner.DropWithheld();
    return transcript;
}

struct Case {
    const char* name;
    const char* boundary;
    std::string input;
    std::string expected;
    bool lineStart = false;  // the input begins a line (the body after a header block)
};

// The line break before a delimiter belongs to the delimiter, so "A\r\n\r\n\r\n--X" keeps two of
// its three breaks. The break that ends a delimiter cannot also introduce the next one, hence
// "[d]--X" for two in a row. A break or unfinished delimiter still held at the end of the input is
// dropped.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"CrLfParts", "X", "pre\r\n--X\r\nA\r\n--X\r\nB\r\n--X--\r\nepi", "pre[d]A[d]B[c]epi"},
        {"BareLfParts", "X", "pre\n--X\nA\n--X\nB\n--X--\nepi", "pre[d]A[d]B[c]epi"},
        {"MixedLineEnds", "X", "\n--X\r\nA\n--X\nB\r\n--X--\n", "[d]A[d]B[c]"},
        {"DashesNotAfterLineBreakAreData", "X", "A--X\r\nB", "A--X\r\nB"},
        {"WhiteSpaceMayEndTheLine", "X", "\r\n--X \t\r\nA\n--X\t\nB\r\n--X--  \r\nE", "[d]A[d]B[c]E"},
        {"BoundaryFollowedByTextIsPartText", "X", "\r\n--Xy and more\r\nA", "\r\n--Xy and more\r\nA"},
        {"LongerBoundaryOfANestedPartIsPartText", "=_abc", "A\r\n--=_abc_alt\r\nB\r\n--=_abc_alt--\r\n--=_abc\r\nC",
         "A\r\n--=_abc_alt\r\nB\r\n--=_abc_alt--[d]C"},
        {"ClosingFollowedByTextIsPartText", "X", "\r\n--X--junk\r\nA\r\n--X-- x\r\n",
         "\r\n--X--junk\r\nA\r\n--X-- x"},
        {"SingleDashIsPartText", "X", "\r\n--X-\r\nA", "\r\n--X-\r\nA"},
        {"CrWithinTheLineIsPartText", "X", "\r\n--X \r \r\nA\r\n--X\r\r\nB", "\r\n--X \r \r\nA\r\n--X\r\r\nB"},
        {"BoundaryComparedWithCase", "X", "\r\n--x\r\nA", "\r\n--x\r\nA"},
        {"CrBeforeCrLfIsData", "X", "A\r\r\n--X\r\nB", "A\r[d]B"},
        {"BrokenPrefixThenDelimiter", "X", "A\r\n-\r\n--X\nB", "A\r\n-[d]B"},
        {"PartialBoundaryThenDelimiter", "XYZ", "A\r\n--XY\r\n--XYZ\r\nB", "A\r\n--XY[d]B"},
        {"EmptyLinesBeforeDelimiter", "X", "A\r\n\r\n\r\n--X\r\nB", "A\r\n\r\n[d]B"},
        {"LoneCrIsData", "X", "A\rB\r--X\r\nC", "A\rB\r--X\r\nC"},
        {"DelimiterLfIsNotNextLineBreak", "X", "\r\n--X\r\n--X\r\nA", "[d]--X\r\nA"},
        {"WithheldTailDroppedAtEnd", "X", "A\r\n--X", "A"},
        {"TrailingLineBreakDroppedAtEnd", "X", "A\r\n", "A"},
        {"TrailingCrDroppedAtEnd", "X", "A\r", "A"},
        {"ClosingEndsWithTheInput", "X", "A\r\n--X--", "A[c]"},
        {"ClosingAndWhiteSpaceEndWithTheInput", "X", "A\r\n--X-- \t", "A[c]"},
        {"ClosingAndCrEndWithTheInput", "X", "A\r\n--X--\r", "A[c]"},
        {"UnfinishedClosingDropped", "X", "A\r\n--X-", "A"},
        {"EmptyBoundaryNeverMatches", "", "\r\n--\r\nA\r\n", "\r\n--\r\nA\r\n"},
        {"NullBoundaryNeverMatches", nullptr, "\r\n--\r\nA", "\r\n--\r\nA"},
        {"BoundaryWithLineBreakNeverMatches", "X\nY", "\r\n--X\nY\r\nA", "\r\n--X\nY\r\nA"},
        {"EpilogueDelimiterStartsAgain", "X", "\r\n--X--\r\nE\r\n--X\r\nA", "[c]E[d]A"},
        {"DelimiterAtBodyStart", "X", "--X\r\nA\n--X--", "[d]A[c]", true},
        {"PreambleAtBodyStart", "X", "-X\r\n--X\r\nA", "-X[d]A", true},
        {"EmptyLineAtBodyStart", "X", "\r\n--X\r\nA", "[d]A", true},
    };
    return cases;
}

TEST(BoundaryScannerTest, FindsDelimiterLines) {
    for (const Case& c : Cases()) {
        EXPECT_EQ(ScanAll(c.boundary, c.input, {}, c.lineStart).text, c.expected) << c.name;
    }
}

TEST(BoundaryScannerTest, GivesTheSameResultForAnyCut) {
    std::mt19937 random(7);
    for (const Case& c : Cases()) {
        const size_t n = c.input.size();
        // Tries each two-piece split; 0 and n leave the input whole.
        for (size_t cut = 0; cut <= n; ++cut) {
            EXPECT_EQ(ScanAll(c.boundary, c.input, {cut}, c.lineStart).text, c.expected) << c.name << " cut " << cut;
        }
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < n; ++i) everyByte.push_back(i);
        EXPECT_EQ(ScanAll(c.boundary, c.input, everyByte, c.lineStart).text, c.expected) << c.name << " bytewise";
        for (int round = 0; round < 20; ++round) {
            std::vector<size_t> cuts;
            for (size_t i = 1; i < n; ++i) {
                if (random() % 3 == 0) cuts.push_back(i);
            }
            EXPECT_EQ(ScanAll(c.boundary, c.input, cuts, c.lineStart).text, c.expected) << c.name << " random";
        }
    }
}

// Long texts, where the scanner looks at many places at once: lines that
// begin with a dash or a near miss of the boundary, line breaks at the ends
// of pieces, and delimiters at every distance from a piece's start give
// what a scan byte by byte gives.
TEST(BoundaryScannerTest, LongTextsGiveWhatAScanByteByByteGives) {
    // The fixed seed makes each run build the same texts, so a reported round can be repeated.
    std::mt19937 random(11);
    const char* const lines[] = {"QUJDREVGR0hJSktM", "-", "--", "--B", "--BOUND", "--BOUNDARY", "--BOUNDARY--",
                                 "x-y", "", "\r", "--BOUNDARX"};
    for (int round = 0; round < 40; ++round) {
        std::string input;
        while (input.size() < 3000) {
            input += lines[random() % (sizeof lines / sizeof lines[0])];
            input += random() % 4 == 0 ? "\n" : "\r\n";
            // These letters open the next line. Only when their count is 0, one time in 20, does a
            // following "--BOUNDARY" stand at a line start and count as a delimiter; otherwise it
            // is data.
            input.append(random() % 20, 'a');
        }
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < input.size(); ++i) everyByte.push_back(i);
        // The expected text comes from the scanner itself, so this shows agreement between ways of
        // cutting; the table of cases shows what is right.
        const std::string expected = ScanAll("BOUNDARY", input, everyByte).text;
        EXPECT_EQ(ScanAll("BOUNDARY", input, {}).text, expected) << round;
        std::vector<size_t> cuts;
        for (size_t i = 1; i < input.size(); ++i) {
            if (random() % 97 == 0) cuts.push_back(i);
        }
        EXPECT_EQ(ScanAll("BOUNDARY", input, cuts).text, expected) << round;
    }
}

// The body's lines hold dashes but none begins with one, so no line break in it can start a
// delimiter. The body keeps its last line break, since the closing line brings its own.
TEST(BoundaryScannerTest, HandsARunOfManyLinesToThePartInOneWrite) {
    std::string body;
    for (int i = 0; i < 1000; ++i) body += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo--x-\r\n";
    Transcript transcript = ScanAll("X", body + "\r\n--X--\r\n", {});
    EXPECT_EQ(transcript.text, body + "[c]");
    EXPECT_EQ(transcript.writes, 1u);
}

TEST(BoundaryScannerTest, WithholdsOnlyOneCandidate) {
    BoundaryScanner scanner;
    scanner.SetBoundary("boundary");
    Transcript transcript;
    const std::string text = "body\r\n--bound";
    BoundaryScanner::Step step;
    ASSERT_EQ(scanner.Scan(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                           Collect, &transcript, step),
              0u);
    EXPECT_EQ(step.used, text.size());
    EXPECT_EQ(transcript.text, "body");
    // The line break, two dashes and "bound" make 2 + 2 + 5 = 9 bytes, used by the step but not
    // yet written.
    EXPECT_EQ(scanner.withheld(), 9u);
    // A boundary followed by other text is part text at once.
    const std::string rest = "ary" + std::string(100000, 'z');
    ASSERT_EQ(scanner.Scan(reinterpret_cast<const uint8_t*>(rest.data()), static_cast<uint32_t>(rest.size()),
                           Collect, &transcript, step),
              0u);
    // "ary" completes the boundary, but the first z rules out a delimiter line, and no line break
    // follows that could start another candidate.
    EXPECT_EQ(scanner.withheld(), 0u);
    EXPECT_FALSE(step.lineComplete);
}

uint32_t Refuse(void*, const uint8_t*, uint32_t) { return 5; }

TEST(BoundaryScannerTest, StopsAtTheFirstCodeOfThePart) {
    BoundaryScanner scanner;
    scanner.SetBoundary("X");
    const std::string text = "A\r\n--X\r\nB";
    BoundaryScanner::Step step;
    EXPECT_EQ(scanner.Scan(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                           Refuse, nullptr, step),
              5u);
    EXPECT_FALSE(step.lineComplete);
    // Only the A precedes the candidate, so after the refusal the step may count that one byte at
    // most.
    EXPECT_LE(step.used, 1u);
}

}  // namespace
}  // namespace qvmime
