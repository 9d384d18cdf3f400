/*
 * Feeds message texts to the parser and compares the resulting tree and bodies with expected ones,
 * often with the same input cut in many ways, because a cut must not change the result. A Message
 * ties a new entity to callbacks that record what they receive; Feed pushes the text in, and
 * Describe turns entity and record into text. The record uses entity addresses as keys, so it is
 * of use only while that Message lives. Other tests cover refusing callbacks, deep nesting, long
 * text before a first delimiter, and real messages checked against a list of expected trees.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "entity/mime_entity.h"
#include "entity_test_support.h"
#include "qvmime/qvmime.h"
#include "tempfiles/held_text.h"

namespace qvmime {
namespace {

// What the decode callbacks saw: the order in which entities were announced
// and, per leaf, the body with a mark for the end flag.
struct Decoded {
    std::vector<void*> announced;
    std::map<void*, std::string> bodies;
    // The number of end flags per leaf. The expected trees ask for exactly 1, for empty bodies as
    // well.
    std::map<void*, int> ends;
    uint32_t refuseEntityAt = 0;  // 1-based call of onEntity that refuses; 0: none
    bool refuseOpenPart = false;
    // When nonzero, a write returns this code and records nothing.
    uint32_t writeResult = 0;
};

uint32_t OnEntity(void* context, void* entity) {
    auto* decoded = static_cast<Decoded*>(context);
    decoded->announced.push_back(entity);
    // The entity is recorded first, so the size is the 1-based number of this call: with
    // refuseEntityAt at 2 the second announcement is refused by returning 0. A setting of 0
    // matches no call, since the size is at least 1 here.
    return decoded->announced.size() == decoded->refuseEntityAt ? 0 : 1;
}

uint32_t OnOpenPart(void* context, void* entity, void** partContext) {
    auto* decoded = static_cast<Decoded*>(context);
    if (decoded->refuseOpenPart) return 0;
    // The lookup alone inserts an empty string, so the leaf is on record even if no bytes follow.
    decoded->bodies[entity];
    *partContext = decoded;
    return 1;
}

uint32_t OnWrite(void* partContext, void* entity, const uint8_t* data, uint32_t length, uint32_t end) {
    auto* decoded = static_cast<Decoded*>(partContext);
    if (decoded->writeResult != 0) return decoded->writeResult;
    // The lookup starts a leaf's count at 0, so the first write passes. Once an end flag has been
    // counted, a further write to that leaf fails the test, whichever test is running.
    EXPECT_EQ(decoded->ends[entity], 0) << "write after the end flag";
    decoded->bodies[entity].append(reinterpret_cast<const char*>(data), length);
    if (end) ++decoded->ends[entity];
    return 0;
}

// Releases the message at the end of a test.
struct Message {
    MIMEEntity* entity = new MIMEEntity();
    Decoded decoded;
    Message() {
        DecodeCallbacks callbacks;
        callbacks.onEntity = OnEntity;
        callbacks.onOpenPart = OnOpenPart;
        callbacks.onWrite = OnWrite;
        // The callbacks get the address of this member and use it for as long as the entity
        // parses. The object must therefore stay in place, which is why copying is deleted below.
        callbacks.context = &decoded;
        entity->DecodeToStream(callbacks);
    }
    ~Message() { entity->Release(); }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
};

// Takes a temporary too, unlike the helper of the same name in testing_support. In a call such as
// ParseData(Bytes("more"), 4, 1) the string lives until the whole expression is done; the pointer
// must not be kept longer than that.
const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Feeds text in pieces that end at the given offsets (the rest last, with
// the end flag); returns the first code.
uint32_t Feed(MIMEEntity* entity, const std::string& text, const std::vector<size_t>& cuts) {
    // The cuts must not decrease and must lie within the text, because cut - begin is unsigned and
    // would wrap around. For 10 bytes and the cuts {4, 7} the calls carry 4, 3 and 3 bytes, and
    // only the last has the end flag.
    size_t begin = 0;
    for (size_t cut : cuts) {
        uint32_t code = entity->ParseData(Bytes(text) + begin, static_cast<uint32_t>(cut - begin), 0);
        if (code != 0) return code;
        begin = cut;
    }
    // Called even when nothing is left over, so that the parser learns of the end for an empty
    // text as well.
    return entity->ParseData(Bytes(text) + begin, static_cast<uint32_t>(text.size() - begin), 1);
}

// The multiples of piece below size: size 10 and piece 4 give {4, 8}, and Feed adds the last 2
// bytes. A piece as large as the text gives no cuts, so the text goes in whole. piece must not be
// 0, or the loop would not end.
std::vector<size_t> EveryPiece(size_t size, size_t piece) {
    std::vector<size_t> cuts;
    for (size_t at = piece; at < size; at += piece) cuts.push_back(at);
    return cuts;
}

std::string RawCapture(MIMEEntity* entity) {
    uint32_t length = 0;
    if (!entity->GetRawCapture(nullptr, &length)) return "<none>";
    std::string raw(length, '\0');
    if (length > 0) entity->GetRawCapture(reinterpret_cast<uint8_t*>(raw.data()), &length);
    // The second call sets the length again, and the string follows what it reports.
    raw.resize(length);
    return raw;
}

// The tree as text: headers, then the parts or the body, and the raw capture
// when withRaw is set.
void Describe(MIMEEntity* entity, const Decoded& decoded, bool withRaw, const std::string& indent,
              std::string& out) {
    for (uint32_t i = 0; i < entity->GetHeaderCount(); ++i) {
        HeapString name;
        HeapString value;
        // The value comes without its parameters: a Content-Type with a boundary shows in the
        // trees as [multipart/mixed].
        entity->GetHeaderAt(i, name, value);
        out += indent + "[" + (name.text() ? name.text() : "<null>") + "]=[" + (value.text() ? value.text() : "<null>") + "]\n";
    }
    if (withRaw) out += indent + "raw{" + RawCapture(entity) + "}\n";
    if (entity->IsMultipart()) {
        out += indent + "multipart " + std::to_string(entity->GetPartCount()) + "\n";
        for (uint32_t i = 0; i < entity->GetPartCount(); ++i) {
            Describe(entity->GetPart(i), decoded, withRaw, indent + "  ", out);
        }
        return;
    }
    // Looked up with find, because the record is const here and describing a tree must not add
    // entries to it.
    auto body = decoded.bodies.find(entity);
    auto ends = decoded.ends.find(entity);
    out += indent + "body{" + (body == decoded.bodies.end() ? "<none>" : body->second) + "} ends " +
           std::to_string(ends == decoded.ends.end() ? 0 : ends->second) + "\n";
}

std::string Describe(Message& message, bool withRaw = false) {
    std::string out;
    Describe(message.entity, message.decoded, withRaw, "", out);
    return out;
}

// Expects text with bare line feeds. A line that already ended in CR LF would come out with two
// carriage returns.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Nested multiparts, base64 and quoted-printable leaves, a preamble, an
// epilogue, a part without headers and text after the closing delimiter.
const char kNestedMessage[] =
    "From: a@example.com\n"
    "Subject: nested\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\n"
    "\n"
    "This is the preamble.\n"
    "--outer\n"
    "Content-Type: text/plain\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "SGVsbG8sIHdvcmxkIQ==\n"
    "--outer\n"
    "Content-Type: multipart/alternative;\n"
    " boundary=inner\n"
    "\n"
    "--inner\n"
    "Content-Type: text/plain; charset=iso-8859-1\n"
    "Content-Transfer-Encoding: Quoted-Printable\n"
    "\n"
    "Caf=E9 au=20lait=3Dgood\n"
    "--inner\n"
    "\n"
    "no headers here\n"
    "--oute is not quite the boundary\n"
    "--inner--\n"
    "inner epilogue\n"
    "--outer\n"
    "Content-Type: application/octet-stream\n"
    "\n"
    "--OUTER in capitals is body\n"
    "-- outer\n"
    "\n"
    "--outer--\n"
    "The epilogue.\n";

// The line break before a delimiter belongs to the delimiter, while those inside a body stay as
// they came. The last part shows both: after "-- outer" come two line breaks, of which the body
// keeps one. A line such as "--oute ...", "--OUTER ..." or "-- outer" is body, since the boundary
// has to match exactly, case included. Preamble and epilogue do not show in the tree.
TEST(MessageParserTest, DecodesNestedMessageWithLfOrCrLfLineEnds) {
    for (const std::string nl : {"\n", "\r\n"}) {
        Message message;
        ASSERT_EQ(Feed(message.entity, nl == "\n" ? std::string(kNestedMessage) : WithCrLf(kNestedMessage), {}), 0u);
        EXPECT_EQ(Describe(message),
                  "[From]=[a@example.com]\n"
                  "[Subject]=[nested]\n"
                  "[Content-Type]=[multipart/mixed]\n"
                  "multipart 3\n"
                  "  [Content-Type]=[text/plain]\n"
                  "  [Content-Transfer-Encoding]=[base64]\n"
                  "  body{Hello, world!} ends 1\n"
                  "  [Content-Type]=[multipart/alternative]\n"
                  "  multipart 2\n"
                  "    [Content-Type]=[text/plain]\n"
                  "    [Content-Transfer-Encoding]=[Quoted-Printable]\n"
                  "    body{Caf\xE9 au lait=good} ends 1\n"
                  "    body{no headers here" + nl + "--oute is not quite the boundary} ends 1\n"
                  "  [Content-Type]=[application/octet-stream]\n"
                  "  body{--OUTER in capitals is body" + nl + "-- outer" + nl + "} ends 1\n")
            << (nl == "\n" ? "LF" : "CR LF");
    }
}

TEST(MessageParserTest, DecodesAcrossAnyCut) {
    for (const std::string& text : {std::string(kNestedMessage), WithCrLf(kNestedMessage)}) {
        Message whole;
        // Started before the first byte, so the comparison below covers the raw text of each
        // entity and not just what was decoded from it.
        whole.entity->StartRawCapture();
        ASSERT_EQ(Feed(whole.entity, text, {}), 0u);
        const std::string expected = Describe(whole, true);
        // The message's own capture is the whole input, with the preamble and the epilogue.
        EXPECT_EQ(RawCapture(whole.entity), text);

        std::vector<std::vector<size_t>> cutSets = {EveryPiece(text.size(), 4096), EveryPiece(text.size(), 1),
                                                    EveryPiece(text.size(), 7)};
        // The fixed seed gives the same 30 sets in each run, so a failure can be repeated.
        std::mt19937 random(42);
        for (int round = 0; round < 30; ++round) {
            std::vector<size_t> cuts;
            for (size_t at = 1; at < text.size(); ++at) {
                // Takes about one offset in ten, which makes pieces of very uneven length.
                if (random() % 10 == 0) cuts.push_back(at);
            }
            cutSets.push_back(cuts);
        }
        // One cut at each offset in turn, so that each place is tried, among them the middle of a
        // delimiter and the gap between CR and LF.
        for (size_t at = 1; at < text.size(); ++at) cutSets.push_back({at});
        for (const auto& cuts : cutSets) {
            Message pieces;
            pieces.entity->StartRawCapture();
            ASSERT_EQ(Feed(pieces.entity, text, cuts), 0u);
            // An assertion and not an expectation: the first bad cut ends the test instead of
            // hundreds more repeating the same failure.
            ASSERT_EQ(Describe(pieces, true), expected) << "cuts " << cuts.size()
                                                        << (cuts.empty() ? 0 : cuts.front());
        }
    }
}

// An input and the tree text Describe has to give for it, however the input is cut.
struct EdgeCase {
    const char* name;
    std::string input;
    std::string tree;
};

// What an unfinished delimiter at the end means depends on what came before. With a part already
// open, as in "A\r\n--X", the "\r\n--X" is dropped and the body is A. If no delimiter has come at
// all, the entity turns into a leaf and the same bytes stay in its body, as in "--Y--\r\n--X".
TEST(MessageParserTest, HandlesEdgeCases) {
    // Some cases show rules that are easy to break. A delimiter ends a part that is still in its
    // header block, which gives an empty body. White space may follow a delimiter but nothing
    // else, so "--X  " counts and "--Xy" does not. The encoding name is matched without regard to
    // case or space around it, although the field keeps its value as "BASE64 ".
    const std::vector<EdgeCase> cases = {
        {"MissingClosingDelimiterEndsLastPart",
         "Content-Type: multipart/mixed; boundary=X\r\n\r\n--X\r\n\r\nA\r\n--X\r\n\r\nB\r\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 2\n  body{A} ends 1\n  body{B} ends 1\n"},
        {"UnfinishedDelimiterAtEndIsDropped",
         "Content-Type: multipart/mixed; boundary=X\r\n\r\n--X\r\n\r\nA\r\n--X",
         "[Content-Type]=[multipart/mixed]\nmultipart 1\n  body{A} ends 1\n"},
        {"EmptyBoundaryFindsNoDelimiterAndMakesALeaf",
         "Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\n\r\nA\r\n----\r\n",
         "[Content-Type]=[multipart/mixed]\nbody{--\r\n\r\nA\r\n----\r\n} ends 1\n"},
        {"MultipartWithoutDelimiterKeepsItsTextAsALeaf",
         "Content-Type: multipart/mixed; boundary=X\r\n\r\ntext\r\n--Y\r\n\r\nmore\r\n--Y--\r\n--X",
         "[Content-Type]=[multipart/mixed]\nbody{text\r\n--Y\r\n\r\nmore\r\n--Y--\r\n--X} ends 1\n"},
        {"MultipartPartWithoutDelimiterIsALeafUndoingItsEncoding",
         "Content-Type: multipart/mixed; boundary=X\r\n\r\n--X\r\nContent-Type: multipart/related; boundary=Y\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\nSGVs\r\nbG8=\r\n--X\r\n\r\nB\r\n--X--\r\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 2\n  [Content-Type]=[multipart/related]\n"
         "  [Content-Transfer-Encoding]=[base64]\n  body{Hello} ends 1\n  body{B} ends 1\n"},
        {"ClosingDelimiterAloneIsAnEmptyMultipart",
         "Content-Type: multipart/mixed; boundary=X\r\n\r\npreamble\r\n--X--",
         "[Content-Type]=[multipart/mixed]\nmultipart 0\n"},
        {"PartWithoutHeaders",
         "Content-Type: multipart/mixed; boundary=X\n\n--X\n\nbody\n--X--\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 1\n  body{body} ends 1\n"},
        {"MediaTypeInAnyCaseIsAContainer",
         "Content-Type: Multipart/Mixed; boundary=X\r\n\r\n--X\r\nContent-Type: MULTIPART/ALTERNATIVE; "
         "boundary=Y\r\n\r\n--Y\r\n\r\nA\r\n--Y--\r\n--X--\r\n",
         "[Content-Type]=[Multipart/Mixed]\nmultipart 1\n  [Content-Type]=[MULTIPART/ALTERNATIVE]\n"
         "  multipart 1\n    body{A} ends 1\n"},
        {"NoContentTypeIsALeaf", "Subject: s\n\nbody\n", "[Subject]=[s]\nbody{body\n} ends 1\n"},
        {"NoHeadersAtAll", "\r\nbody", "body{body} ends 1\n"},
        {"EmptyInputIsAnEmptyLeaf", "", "body{} ends 1\n"},
        {"FieldEndingInSemicolonKeepsTheFieldsAfterIt",
         "Content-Type: text/plain;\r\nX-A: 1\r\n\r\nbody",
         "[Content-Type]=[text/plain]\n[X-A]=[1]\nbody{body} ends 1\n"},
        {"LastFieldEndingInSemicolonEndsTheBlock", "Subject: s\r\nContent-Type: text/plain;\r\n\r\nbody",
         "[Subject]=[s]\n[Content-Type]=[text/plain]\nbody{body} ends 1\n"},
        {"MultipartFieldEndingInSemicolon",
         "Content-Type: multipart/mixed; boundary=X;\nX-A: 1\n\n--X\n\nA\n--X--\n",
         "[Content-Type]=[multipart/mixed]\n[X-A]=[1]\nmultipart 1\n  body{A} ends 1\n"},
        {"HeaderBlockCutOffByTheEndKeepsItsLastField", "Subject: s\r\nX-A: 1",
         "[Subject]=[s]\n[X-A]=[1]\nbody{} ends 1\n"},
        {"PartEndingInItsHeadersIsAnEmptyPart",
         "Content-Type: multipart/mixed; boundary=X\n\n--X\nContent-Type: text/plain\n--X\n\n--X--\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 2\n  [Content-Type]=[text/plain]\n  body{} ends 1\n"
         "  body{} ends 1\n"},
        {"EpilogueDelimiterStartsAnotherPart",
         "Content-Type: multipart/mixed; boundary=X\n\n--X\n\nA\n--X--\nepilogue\n--X\n\nB\n--X--\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 2\n  body{A} ends 1\n  body{B} ends 1\n"},
        {"DelimiterLineEndsInWhiteSpaceOnly",
         "Content-Type: multipart/mixed; boundary=X\r\n\r\n--X  \r\n\r\nA\r\n--Xy\r\n\r\nB\r\n--X-- \t\r\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 1\n  body{A\r\n--Xy\r\n\r\nB} ends 1\n"},
        {"BoundaryWithWhiteSpaceAroundItsEqualsSign",
         "Content-Type: multipart/mixed; boundary = \"X;Y\"\r\n\r\n--X;Y\r\n\r\nA\r\n--X;Y--\r\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 1\n  body{A} ends 1\n"},
        {"NestedBoundaryBeginningWithItsParentsStaysNested",
         "Content-Type: multipart/mixed; boundary=\"=_abc\"\r\n\r\n--=_abc\r\n"
         "Content-Type: multipart/alternative; boundary=\"=_abc_alt\"\r\n\r\n--=_abc_alt\r\n\r\nplain\r\n"
         "--=_abc_alt\r\n\r\nhtml\r\n--=_abc_alt--\r\n--=_abc\r\n\r\nfile\r\n--=_abc--\r\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 2\n  [Content-Type]=[multipart/alternative]\n  multipart 2\n"
         "    body{plain} ends 1\n    body{html} ends 1\n  body{file} ends 1\n"},
        {"UnknownEncodingPassesUnchanged",
         "Content-Transfer-Encoding: x-uuencode\n\nbegin 644 a\n",
         "[Content-Transfer-Encoding]=[x-uuencode]\nbody{begin 644 a\n} ends 1\n"},
        {"EncodingNameWithSpaceAroundIsKnown", "Content-Transfer-Encoding:  BASE64 \n\nSGk=\n",
         "[Content-Transfer-Encoding]=[BASE64 ]\nbody{Hi} ends 1\n"},
    };
    for (const EdgeCase& c : cases) {
        Message message;
        EXPECT_EQ(Feed(message.entity, c.input, {}), 0u) << c.name;
        EXPECT_EQ(Describe(message), c.tree) << c.name;
        // A new Message for the second pass, because an entity whose input has ended takes in no
        // more text.
        Message bytewise;
        EXPECT_EQ(Feed(bytewise.entity, c.input, EveryPiece(c.input.size(), 1)), 0u) << c.name;
        EXPECT_EQ(Describe(bytewise), c.tree) << c.name << " bytewise";
    }
}

// A header line without a colon right before the empty line is no field,
// and the empty line still ends the block: the body after it is kept, at the
// top level and in a part, with LF or CR LF line ends, whatever the cut.
// ("~" in a tree is the line break of the input.)
TEST(MessageParserTest, EmptyLineAfterTextWithoutAColonEndsTheHeaderBlock) {
    // What becomes of a line without a colon is settled by what follows it. Before another header
    // line it joins that line's name, so "a", a line break and "b: 1" give one field named "a~b"
    // with the value 1. Before the empty line or a delimiter it is dropped and gives no field.
    const std::vector<EdgeCase> cases = {
        {"TopLevel", "Subject: hi\nbroken line\n\nBody text\n", "[Subject]=[hi]\nbody{Body text~} ends 1\n"},
        {"TopLevelOnlyTheLine", "broken line\n\nBody text\n", "body{Body text~} ends 1\n"},
        {"InAPart", "Content-Type: multipart/mixed; boundary=b\n\n--b\nX-A: 1\nb\n\nbody\n--b\n\nnext\n--b--\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 2\n  [X-A]=[1]\n  body{body} ends 1\n  body{next} ends 1\n"},
        {"PartsOfOnlyTheLine", "Content-Type: multipart/mixed; boundary=b\n\n--b\na\n\n--b\na\n--b\na\n\nz\n--b--\n",
         "[Content-Type]=[multipart/mixed]\nmultipart 3\n  body{} ends 1\n  body{} ends 1\n  body{z} ends 1\n"},
        {"LinesWithoutAColonStillJoinTheNextName", "a\nb: 1\n\nbody",
         "[a~b]=[1]\nbody{body} ends 1\n"},
    };
    for (const EdgeCase& c : cases) {
        for (bool crlf : {false, true}) {
            const std::string input = crlf ? WithCrLf(c.input) : c.input;
            std::string tree = c.tree;  // "~" stands for the input's line break
            // Searching from the start each time is fine, since what is put in contains no "~" and
            // each round removes one.
            for (size_t at = tree.find('~'); at != std::string::npos; at = tree.find('~'))
                tree.replace(at, 1, crlf ? "\r\n" : "\n");
            SCOPED_TRACE(std::string(c.name) + (crlf ? " CR LF" : " LF"));
            // Whole, byte by byte, and with one cut at each offset, so a cut also falls between
            // the two line breaks that end the header block.
            std::vector<std::vector<size_t>> cutSets = {{}, EveryPiece(input.size(), 1)};
            for (size_t at = 1; at < input.size(); ++at) cutSets.push_back({at});
            for (const auto& cuts : cutSets) {
                Message message;
                ASSERT_EQ(Feed(message.entity, input, cuts), 0u);
                ASSERT_EQ(Describe(message), tree) << "cuts " << cuts.size() << " first " << (cuts.empty() ? 0 : cuts[0]);
            }
        }
    }
}

TEST(MessageParserTest, MultipartWithoutBoundaryFailsWithNoBoundary) {
    Message message;
    EXPECT_EQ(Feed(message.entity, "Content-Type: multipart/mixed\r\n\r\n--X\r\n\r\nA\r\n", {}),
              MIMELIB_E_NO_BOUNDARY);
    // The entity has already become a multipart when the missing boundary is noticed, and it stays
    // one, with no parts.
    EXPECT_TRUE(message.entity->IsMultipart());
    EXPECT_EQ(message.entity->GetPartCount(), 0u);
}

TEST(MessageParserTest, NestedPartWithoutBoundaryFailsTheMessage) {
    Message message;
    // The outer message is well formed with its boundary X, yet the failure inside is not confined
    // to the part: its code is what Feed returns for the whole message.
    EXPECT_EQ(Feed(message.entity,
                   "Content-Type: multipart/mixed; boundary=X\n\n--X\nContent-Type: multipart/mixed\n\nA\n--X--\n",
                   {}),
              MIMELIB_E_NO_BOUNDARY);
}

// Settings for the callbacks, and the code Feed has to return with them.
struct RefusalCase {
    const char* name;
    uint32_t refuseEntityAt;
    bool refuseOpenPart;
    uint32_t writeResult;
    uint32_t expected;
};

TEST(MessageParserTest, StopsAtCallbackRefusalsAndOutputErrors) {
    const std::string text =
        "Content-Type: multipart/mixed; boundary=X\r\n\r\n--X\r\n\r\nA\r\n--X\r\n\r\nB\r\n--X--\r\n";
    // The message itself is the first entity announced, so 1 refuses the message, 2 the part with
    // A and 3 the part with B. A refusal becomes one fixed code whichever callback gave it, while
    // a code returned by a write, here 5, comes back unchanged.
    const std::vector<RefusalCase> cases = {
        {"MessageRefused", 1, false, 0, MIMELIB_E_CALLBACK_REFUSED},
        {"FirstPartRefused", 2, false, 0, MIMELIB_E_CALLBACK_REFUSED},
        {"SecondPartRefused", 3, false, 0, MIMELIB_E_CALLBACK_REFUSED},
        {"OpenPartRefused", 0, true, 0, MIMELIB_E_CALLBACK_REFUSED},
        {"OutputErrorPassedUp", 0, false, 5, 5},
    };
    for (const RefusalCase& c : cases) {
        for (bool bytewise : {false, true}) {
            Message message;
            message.decoded.refuseEntityAt = c.refuseEntityAt;
            message.decoded.refuseOpenPart = c.refuseOpenPart;
            message.decoded.writeResult = c.writeResult;
            // With a capture running, the test can also see which pieces were accepted before the
            // failure.
            message.entity->StartRawCapture();
            EXPECT_EQ(Feed(message.entity, text, bytewise ? EveryPiece(text.size(), 1) : std::vector<size_t>{}),
                      c.expected)
                << c.name;
            // A call that fails captures nothing, so the capture is a prefix.
            std::string raw = RawCapture(message.entity);
            EXPECT_EQ(text.compare(0, raw.size(), raw), 0) << c.name;
        }
    }
}

TEST(MessageParserTest, RawPartsHoldHeadersAndUndecodedBody) {
    Message message;
    message.entity->SetRawPartOutput();
    ASSERT_EQ(Feed(message.entity,
                   "Content-Type: multipart/mixed; boundary=X\n\n--X\nContent-Type: text/plain\n"
                   "Content-Transfer-Encoding: base64\n\nSGk=\n--X\n\nno headers\n--X--\n",
                   {}),
              0u);
    ASSERT_EQ(message.entity->GetPartCount(), 2u);
    // The header lines come out with CR LF although the input has bare line feeds, and the body is
    // left encoded, SGk= and not Hi. The part without headers, checked next, has its body alone,
    // with no empty line in front.
    EXPECT_EQ(message.decoded.bodies[message.entity->GetPart(0)],
              "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nSGk=");
    EXPECT_EQ(message.decoded.bodies[message.entity->GetPart(1)], "no headers");
}

TEST(MessageParserTest, RawCaptureOfAPartIsItsText) {
    Message message;
    message.entity->StartRawCapture();
    const std::string text = "Content-Type: multipart/mixed; boundary=X\r\n\r\npre\r\n--X\r\nA: 1\r\n\r\nbody\r\n--X--\r\nepi";
    ASSERT_EQ(Feed(message.entity, text, {}), 0u);
    EXPECT_EQ(RawCapture(message.entity), text);
    ASSERT_EQ(message.entity->GetPartCount(), 1u);
    // A part's text starts after its delimiter line and stops before the line break of the next
    // delimiter, so neither "pre" nor "epi" nor a boundary is in it. The message's capture above
    // has them all.
    EXPECT_EQ(RawCapture(message.entity->GetPart(0)), "A: 1\r\n\r\nbody");
}

TEST(MessageParserTest, AnnouncesEachEntityOnceBeforeItsBody) {
    Message message;
    // sizeof counts the terminating zero of the array, hence the 1 taken off. Feeding single bytes
    // shows that a container met over many calls is still announced once.
    ASSERT_EQ(Feed(message.entity, kNestedMessage, EveryPiece(sizeof(kNestedMessage) - 1, 1)), 0u);
    MIMEEntity* alternative = message.entity->GetPart(1);
    // Depth first: a container comes before its parts, and its parts come before the container's
    // next sibling.
    std::vector<void*> expected = {message.entity, message.entity->GetPart(0), alternative,
                                   alternative->GetPart(0), alternative->GetPart(1), message.entity->GetPart(2)};
    EXPECT_EQ(message.decoded.announced, expected);
}

// Each level: a multipart whose only part is the next level.
std::string DeeplyNested(uint32_t levels) {
    std::string text;
    for (uint32_t level = 0; level < levels; ++level) {
        // The x after the number keeps one boundary from being the beginning of another: without
        // it "--b1" would begin "--b10" as well.
        text += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(level) + "x\"\n\n--b" +
                std::to_string(level) + "x\n";
    }
    text += "Content-Type: text/plain\n\ninnermost\n";
    // The test and the decrement are one step, so the unsigned counter runs from levels - 1 down
    // to 0 and the loop ends there. With 2 levels the closing lines are those of b1x and then b0x.
    for (uint32_t level = levels; level-- > 0;) text += "--b" + std::to_string(level) + "x--\n";
    return text;
}

TEST(MessageParserTest, ParsesMultipartsDeeperThan64LevelsAsLeaves) {
    // Far beyond the depth that is taken apart, so nearly all of the text has to pass as the body
    // of one leaf.
    constexpr uint32_t kLevels = 100000;
    const std::string text = DeeplyNested(kLevels);
    Message message;
    ASSERT_EQ(Feed(message.entity, text, EveryPiece(text.size(), 4096)), 0u);
    MIMEEntity* entity = message.entity;
    uint32_t multipartLevels = 0;
    // Walks down through the only part of each level and stops at the first entity that is no
    // multipart.
    while (entity->IsMultipart()) {
        ASSERT_EQ(entity->GetPartCount(), 1u);
        entity = entity->GetPart(0);
        ++multipartLevels;
    }
    EXPECT_EQ(multipartLevels, 65u);  // the message and 64 levels below it
    HeapString value;
    // The leaf keeps the header it came with: its type still says multipart/mixed although it was
    // not split.
    ASSERT_TRUE(entity->GetHeader("Content-Type", value));
    EXPECT_STREQ(value.text(), "multipart/mixed");
    // Its text, up to the delimiter of the level above, is its body.
    const std::string& body = message.decoded.bodies[entity];
    // Levels 0 to 64 were split at b0x to b64x. Level 65 is the first that was not, so its own
    // delimiter line, the 7 bytes "--b65x" and a line feed, is the start of its body.
    EXPECT_EQ(body.compare(0, 7, "--b65x\n"), 0);
    EXPECT_NE(body.find("innermost\n--b99999x--"), std::string::npos);
    // The delimiter that ends the leaf is "--b64x--", and the line feed in front of it goes with
    // it. The body therefore stops right after the closing line of b65x.
    const std::string tail = "\n--b66x--\n--b65x--";
    EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
}

TEST(MessageParserTest, ContinuesInTheSameStateAfterTheEnd) {
    Message message;
    ASSERT_EQ(Feed(message.entity, "Subject: s\n\nbody", {}), 0u);
    // Bytes that come after the end flag are accepted with code 0 but go nowhere: the body keeps
    // its 4 bytes and its end is not reported again.
    EXPECT_EQ(message.entity->ParseData(Bytes("more"), 4, 1), 0u);
    EXPECT_EQ(Describe(message), "[Subject]=[s]\nbody{body} ends 1\n");
}

// ---- Text before the first delimiter longer than what is kept in memory ----

// Bytes that differ from line to line, so that a piece out of place shows.
std::string LongText(size_t size) {
    std::string text;
    // Runs over by up to one line and is then cut to the exact size, so the result may stop in the
    // middle of a line.
    for (size_t line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + " of the text\r\n";
    text.resize(size);
    return text;
}

std::string Base64Lines(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        // Three bytes fill 24 bits, the first one on top, and are read as four groups of 6. For
        // the two bytes of "Hi" the value is 0x486900, its groups are 18, 6 and 36, and the
        // missing third byte becomes '=': SGk=.
        uint32_t group = static_cast<uint8_t>(bytes[at]) << 16;
        if (at + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[at + 1]) << 8;
        if (at + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[at + 2]);
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += at + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += at + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
        // A line break after 19 groups, which makes lines of 76 characters. If the last group
        // completes a line, the text ends in a line break.
        if ((at / 3 + 1) % 19 == 0) out += "\r\n";
    }
    return out;
}

struct LongPreambleCase {
    const char* name;
    std::string message;
    std::vector<std::string> bodies;  // of the leaves, in order
};

// Built on the first call and kept, since the texts are long and the test uses them by reference.
const std::vector<LongPreambleCase>& LongPreambleCases() {
    static const std::vector<LongPreambleCase> cases = [] {
        // Well past the bound for text held in memory, so the held text has to go on in a scratch
        // file. The extra 5 bytes keep the length from being a multiple of the bound.
        constexpr size_t kLong = 3 * HeldText::kMemoryBound + 5;
        // Its boundary never comes; a line that almost is one, and the
        // unfinished one at the end, are text of the leaf.
        const std::string plain = LongText(kLong) + "--Xy\r\n" + LongText(100) + "\r\n--X";
        // Goes into a part whose boundary Y does not come. Base64 makes it a third longer, so its
        // text passes the bound as well; only the outer delimiter shows that it is a leaf, and
        // what was held then has to be decoded as one body.
        const std::string nested = LongText(2 * HeldText::kMemoryBound + 1);
        // "--X-" is one dash short of the closing delimiter, so it stays in the preamble, and the
        // preamble is in none of the expected bodies.
        const std::string preamble = LongText(kLong) + "--X-\r\n" + LongText(10);
        return std::vector<LongPreambleCase>{
            {"NoDelimiterMakesALeaf", "Content-Type: multipart/mixed; boundary=X\r\n\r\n" + plain, {plain}},
            {"LongPreambleBeforeParts",
             "Content-Type: multipart/mixed; boundary=X\r\n\r\n" + preamble +
                 "\r\n--X\r\n\r\nA\r\n--X\r\nContent-Type: multipart/related; boundary=Y\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\n" +
                 Base64Lines(nested) + "\r\n--X--\r\nepilogue",
             {"A", nested}},
        };
    }();
    return cases;
}

// The bodies of the leaves under entity, in order: decoded to callbacks or
// read from the part files.
void LeafBodies(MIMEEntity* entity, const Decoded* decoded, std::vector<std::string>& out) {
    if (entity->IsMultipart()) {
        for (uint32_t i = 0; i < entity->GetPartCount(); ++i) LeafBodies(entity->GetPart(i), decoded, out);
        return;
    }
    // A null record means that the bodies were decoded to files. On either path a leaf without a
    // body adds a mark to the list, so the bodies after it keep their places.
    if (decoded != nullptr) {
        auto found = decoded->bodies.find(entity);
        out.push_back(found == decoded->bodies.end() ? "<none>" : found->second);
        return;
    }
    char path[260];
    out.push_back(entity->GetContentFileName(path) ? testing_support::ReadFile(path) : "<no file>");
}

std::vector<std::vector<size_t>> LongPreambleCuts(const std::string& text) {
    // Whole, byte by byte, and in pieces of 4093, whose cuts shift by 3 bytes against blocks of
    // 4096 with each piece.
    std::vector<std::vector<size_t>> cutSets = {{}, EveryPiece(text.size(), 1), EveryPiece(text.size(), 4093)};
    std::mt19937 random(7);
    std::vector<size_t> cuts;
    // Pieces of 1 to 9000 bytes. The 1 added keeps a piece from being empty and the offsets
    // rising, as Feed needs them.
    for (size_t at = random() % 9000 + 1; at < text.size(); at += random() % 9000 + 1) cuts.push_back(at);
    cutSets.push_back(cuts);
    return cutSets;
}

TEST(MessageParserTest, LongTextBeforeTheFirstDelimiterDecodesAcrossAnyCut) {
    for (const LongPreambleCase& c : LongPreambleCases()) {
        for (const auto& cuts : LongPreambleCuts(c.message)) {
            const std::string trace = std::string(c.name) + ", cuts " + std::to_string(cuts.size());
            Message callbacks;
            ASSERT_EQ(Feed(callbacks.entity, c.message, cuts), 0u) << trace;
            std::vector<std::string> bodies;
            LeafBodies(callbacks.entity, &callbacks.decoded, bodies);
            // The comparison is made inside EXPECT_TRUE, so a failure prints the trace and not two
            // lists of very long bodies.
            EXPECT_TRUE(bodies == c.bodies) << trace << " to callbacks";
            for (const auto& [entity, ends] : callbacks.decoded.ends) EXPECT_EQ(ends, 1) << trace;

            // The same text and cuts once more with files as the target, where scratch files and
            // part files share a folder.
            testing_support::EntityRef files;
            ASSERT_EQ(files->DecodeToFile(nullptr), 0u);
            ASSERT_EQ(Feed(files.get(), c.message, cuts), 0u) << trace;
            bodies.clear();
            LeafBodies(files.get(), nullptr, bodies);
            EXPECT_TRUE(bodies == c.bodies) << trace << " to files";
            // The folder holds the part files and nothing else.
            const std::filesystem::path folder = testing_support::ToPathText(files->temporaryFolder().path());
            // A scratch file left behind by the long preamble would raise the count. The first
            // case expects one entry, for the message itself as a leaf, and the second two.
            size_t entries = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) entries += entry.exists() ? 1 : 0;
            EXPECT_EQ(entries, c.bodies.size()) << trace;
        }
    }
}

// ---- Real messages against the tree and bodies Python's email package gives ----

std::string ReadFile(const std::string& path) {
    // Binary mode keeps CR LF as it is in the file on Windows too. A file that cannot be opened
    // gives an empty string, which the callers have to check for.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 64-bit FNV-1a hash, so the list of expected trees can name a body by its digest instead of
// holding it. The figures in that list depend on this exact calculation.
std::string Digest(const std::string& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char b : bytes) {
        hash ^= b;
        hash *= 0x100000001B3ull;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the right with the lowest 4 bits first, so leading zeros stay and the text has
    // 16 digits whatever the hash.
    for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = kHex[hash & 15];
    return text;
}

// path -> the rest of the expected line (kind and figures).
using Expectations = std::map<std::string, std::string>;

// Declared ahead because the two functions call each other: a part may hold a message that again
// has parts holding messages.
void DescribeLikeExpected(MIMEEntity* entity, const Decoded& decoded, const std::string& path,
                          const Expectations& expected, std::map<std::string, std::string>& out);

// A part that holds a message: its body is parsed as a message of its own.
void DescribeEmbedded(const std::string& text, const std::string& path, const Expectations& expected,
                      std::map<std::string, std::string>& out) {
    // The embedded message has an entity and a record of its own, and both are passed on together,
    // since its bodies are filed under the inner entities and not in the outer record.
    Message inner;
    // A failure leaves only this function. The outer description goes on without the entries below
    // path, so the comparison of the maps fails as well.
    ASSERT_EQ(Feed(inner.entity, text, {}), 0u) << path;
    DescribeLikeExpected(inner.entity, inner.decoded, path, expected, out);
}

// Fills out with one line per entity. The root is "r", part i adds ".i" and an embedded message
// adds ".m", so "r.0.m" is the message held by the first part. A multipart gives its number of
// parts and of headers, a leaf its number of headers, the size of its body and the digest.
void DescribeLikeExpected(MIMEEntity* entity, const Decoded& decoded, const std::string& path,
                          const Expectations& expected, std::map<std::string, std::string>& out) {
    const std::string headers = std::to_string(entity->GetHeaderCount());
    auto wanted = expected.find(path);
    // The tree does not tell whether a leaf is to be opened as a message or its body left out, so
    // the expected line decides. A path without an expected line gives an empty kind and is
    // described as a plain leaf, which then shows up as an extra entry.
    const std::string kind = wanted == expected.end() ? "" : wanted->second.substr(0, wanted->second.find(' '));
    if (entity->IsMultipart()) {
        // Written without a look at the expected kind, so a multipart found where a leaf was
        // expected shows as a difference.
        out[path] = "multipart " + std::to_string(entity->GetPartCount()) + " " + headers;
        for (uint32_t i = 0; i < entity->GetPartCount(); ++i) {
            DescribeLikeExpected(entity->GetPart(i), decoded, path + "." + std::to_string(i), expected, out);
        }
        return;
    }
    auto found = decoded.bodies.find(entity);
    const std::string body = found == decoded.bodies.end() ? "" : found->second;
    if (kind == "message") {
        out[path] = "message " + headers;
        // The body is parsed as decoded, after its transfer encoding has been undone.
        DescribeEmbedded(body, path + ".m", expected, out);
    } else if (kind == "opaque") {
        // Only the number of headers is compared for this kind; size and digest of the body are
        // left out.
        out[path] = "opaque " + headers;
    } else {
        out[path] = "leaf " + headers + " " + std::to_string(body.size()) + " " + Digest(body);
    }
}

// Where our tree differs from Python's by a choice of ours: the subtree at
// path is what we give instead (lines of "path kind figures").
struct CorpusDifference {
    const char* file;
    const char* path;
    // These take the place of the expectations at path and of those below it, so a subtree has to
    // be given in full.
    std::vector<std::string> ours;
    const char* reason;
};

const std::vector<CorpusDifference>& CorpusDifferences() {
    // In the first entry "leaf 1 0" stands for one header and a body of no bytes, and the digest
    // after it is what Digest gives for an empty string.
    static const std::vector<CorpusDifference> differences = {
        {"empty-multipart.txt", "r.0", {"r.0 leaf 1 0 cbf29ce484222325"},
         "a multipart part whose delimiter never comes is a leaf whose body, like every part's, ends before "
         "the line break of the next delimiter; Python keeps that line break in this one case"},
        {"feedback-report.txt", "r",
         {"r multipart 3 6", "r.0 leaf 2 191 3913b437f986a2dc", "r.1 leaf 1 462 1024bc3de4ca9c79",
          "r.2 leaf 2 433 cc3567bd5ad3677f"},
         "a byte-order mark in front of the first field is part of its name; Python takes the whole "
         "text for the body"},
        {"issue358.txt", "r", {"r multipart 2 63", "r.0 leaf 2 14 bc8d04d094c7363f", "r.1 leaf 2 452 334d38520ca88ebc"},
         "a header line that does not start with white space starts a field, whatever it holds; Python "
         "ends the header block at a line it cannot read as a field"},
        {"multipart-digest.txt", "r", {"r message 5", "r.m multipart 2 4", "r.m.0 message 1", "r.m.0.m leaf 2 8 491139847724a7b1",
                                       "r.m.1 message 2", "r.m.1.m leaf 2 8 f8efa1e47a15491c"},
         "the mbox \"From \" line in front of the header block is read as a field; Python drops it"},
    };
    return differences;
}

TEST(MessageParserTest, DecodesRealMessagesLikePythonsEmailPackage) {
    std::string folder = __FILE__;  // the fixtures sit beside this file
    // Cuts after the last slash or backslash, so either separator works. Without one, npos + 1
    // wraps to 0 and the path starts at data/corpus/.
    folder = folder.substr(0, folder.find_last_of("/\\") + 1) + "data/corpus/";
    std::map<std::string, Expectations> byFile;
    std::istringstream lines(ReadFile(folder + "expected.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string file;
        std::string path;
        fields >> file >> path;
        std::string rest;
        std::getline(fields, rest);
        // Reading path stops before the space behind it, so rest begins with that space and it is
        // cut off here. Each line of the list needs something after its path: with rest empty,
        // substr(1) throws.
        byFile[file][path] = rest.substr(1);
    }
    // Checked before the differences are put in, because they would fill the map even if the list
    // could not be read.
    ASSERT_FALSE(byFile.empty());
    for (const CorpusDifference& difference : CorpusDifferences()) {
        Expectations& expected = byFile[difference.file];
        const std::string path = difference.path;
        std::erase_if(expected, [&](const auto& entry) {
            // Takes path itself and what lies below it. The dot matters: for "r.1" it removes
            // "r.1.0" but leaves "r.10" alone.
            return entry.first == path || entry.first.compare(0, path.size() + 1, path + ".") == 0;
        });
        for (const std::string& line : difference.ours) {
            // Split at the first space: "r.0 leaf 2 191 ..." becomes the key "r.0" with the rest
            // as its value, the form the list was read into.
            expected[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
        }
    }
    for (const auto& [file, expected] : byFile) {
        const std::string text = ReadFile(folder + file);
        ASSERT_FALSE(text.empty()) << file;
        // Whole, in pieces of 4096 and byte by byte; the first size gives no cuts at all.
        for (size_t piece : {text.size(), size_t{4096}, size_t{1}}) {
            Message message;
            ASSERT_EQ(Feed(message.entity, text, EveryPiece(text.size(), piece)), 0u) << file;
            std::map<std::string, std::string> ours;
            DescribeLikeExpected(message.entity, message.decoded, "r", expected, ours);
            // The whole maps are compared, so an entity that is absent from our tree fails the
            // test just as an extra or different one does.
            EXPECT_EQ(ours, expected)
                << file << " in pieces of " << piece;
        }
    }
}
}  // namespace
}  // namespace qvmime
