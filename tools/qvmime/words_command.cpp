// qvmime words decode TEXT | words encode [--charset NAME] [--b|--q] TEXT.
#include "commands.h"

#include "arguments.h"
#include "header_words.h"
#include "output.h"
#include "qvmime/qvmime.h"
#include "qvmime/qvmime_util.h"
#include "text_encoding.h"

namespace qvmime::tool {
namespace {

const char kWordsHelp[] =
    "Usage: qvmime words decode TEXT\n"
    "       qvmime words encode [--charset NAME] [--b|--q] TEXT\n"
    "\n"
    "decode prints a header text with its RFC 2047 encoded words decoded, in\n"
    "UTF-8. encode prints TEXT (UTF-8) as encoded words of at most 75\n"
    "characters, converted into the character set NAME (default utf-8), with\n"
    "the B (base64, the default) or Q encoding.\n"
    "\n"
    "Options of encode:\n"
    "  --charset NAME   the character set of the words\n"
    "  --b              base64 words\n"
    "  --q              quoted-printable words\n";

constexpr const char* kDefaultCharset = "utf-8";

// Joins the operands from first on with a single space, so TEXT may be given without quotes:
// operands {"encode", "a", "b"} with first = 1 give "a b". If first is past the end, the result is
// empty.
std::string JoinOperands(const std::vector<std::string>& operands, size_t first) {
    std::string text;
    for (size_t i = first; i < operands.size(); ++i) {
        if (i > first) text += ' ';
        text += operands[i];
    }
    return text;
}

// A header text copied with its folds: a line break before a space or tab
// goes, the space stays.
std::string Unfold(const std::string& text) {
    std::string unfolded;
    for (size_t i = 0; i < text.size(); ++i) {
        // next is the index of the last character of the break: i + 1 for CR LF, i for a lone LF.
        // A CR without an LF after it leaves next equal to i and is copied as ordinary text.
        size_t next = i + (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 1 : 0);
        bool lineBreak = text[i] == '\n' || next != i;
        // Only a break with a space or tab after it is a fold; one at the very end of the text is
        // kept. In "a\r\n b" the CR is at 1, next is 2 and text[3] is the space, so i moves to 2,
        // the loop goes on at 3 and the result is "a b".
        if (lineBreak && next + 1 < text.size() && (text[next + 1] == ' ' || text[next + 1] == '\t')) {
            i = next;
            continue;
        }
        unfolded.push_back(text[i]);
    }
    return unfolded;
}

}  // namespace

int RunWords(const std::vector<std::string>& args) {
    Arguments arguments;
    const std::vector<OptionSpec> options = {{"--charset", "-c", true}, {"--b", "-b", false}, {"--q", "-q", false}};
    int done = StartCommand("words", kWordsHelp, args, options, &arguments);
    // A result of 0 or more is an exit code and ends the command here; a negative one means the
    // arguments are ready to use.
    if (done >= 0) return done;
    const std::vector<std::string>& operands = arguments.Operands();
    // Guarantees that operands[0] and at least one operand of text exist for the code below. An
    // empty argument still counts, so encode "" gets past this check.
    if (operands.size() < 2) return ReportUsage("words", "expected 'decode TEXT' or 'encode TEXT'");
    std::string text = JoinOperands(operands, 1);

    if (operands[0] == "decode") {
        if (arguments.Has("--charset") || arguments.Has("--b") || arguments.Has("--q")) {
            return ReportUsage("words", "decode takes no options");
        }
        PrintLine(Printable(DecodeHeaderText(Unfold(text))));
        return kExitDone;
    }
    if (operands[0] != "encode") return ReportUsage("words", "unknown action '" + operands[0] + "'");
    if (arguments.Has("--b") && arguments.Has("--q")) return ReportUsage("words", "choose one of --b and --q");
    if (!IsValidUtf8(text)) return ReportBadInput(text, "the text is not UTF-8");
    // Reached when the only text operand is an empty string.
    if (text.empty()) return ReportFailure("encode", text, QVMIME_ERROR_INVALID_PARAMETER);
    std::string charset = arguments.Value("--charset", kDefaultCharset);
    std::string words;
    // Only --q is looked at: --b merely spells out the default, which is why giving both had to be
    // refused above.
    uint32_t code = EncodeHeaderWords(text, charset, arguments.Has("--q"), &words);
    // Empty text was turned away earlier, so an invalid parameter is put down to the character-set
    // name as well.
    if (code == MIMEUTIL_E_UNKNOWN_CHARSET || code == QVMIME_ERROR_INVALID_PARAMETER) {
        return ReportUsage("words", "unknown character set '" + Printable(charset) + "'");
    }
    if (code != 0) {
        return ReportBadInput(text, "has characters that the character set '" + Printable(charset) +
                                        "' cannot hold");
    }
    PrintLine(words);
    return kExitDone;
}

}  // namespace qvmime::tool
