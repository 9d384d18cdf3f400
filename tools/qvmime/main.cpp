// qvmime: the command-line face of the library.
#include <cstring>
#include <exception>
#include <new>

#include "commands.h"
#include "os_services.h"
#include "output.h"

#ifndef QVMIME_TOOL_VERSION
// The build may define its own version; without one, --version prints "qvmime 0".
#define QVMIME_TOOL_VERSION "0"
#endif

namespace {

const char kToolHelp[] =
    "Usage: qvmime COMMAND [ARGUMENTS]\n"
    "\n"
    "Reads and writes Internet messages in MIME form.\n"
    "\n"
    "Commands:\n"
    "  tree FILE|- [--json]        the message's part tree\n"
    "  unpack FILE|- [-o DIR] [--part PATH] [--attachments] [--type GLOB]\n"
    "                              parts with a body decoded into files\n"
    "  cat FILE|- [--part PATH] [--text]\n"
    "                              one decoded body to standard output\n"
    "  pack -o OUT|- [--subject S] [--from A] [--to B]... [--text FILE|-] FILE...\n"
    "                              a new message with a text and attachments\n"
    "  headers FILE|- [--part PATH]\n"
    "                              the header fields of the message or a part\n"
    "  words decode TEXT           encoded words of a header text decoded\n"
    "  words encode [--charset NAME] [--b|--q] TEXT\n"
    "                              a text as encoded words\n"
    "\n"
    "tree, unpack and headers read mailboxes (mbox) too. 'qvmime COMMAND\n"
    "--help' describes a command; 'qvmime --version' shows the version.\n"
    "Exit codes: 0 done (a warning may tell of a message cut short), 1 wrong\n"
    "usage, 2 bad input or an error of the library.\n";

// Pairs the word typed on the command line with its handler, which gets the arguments after that
// word and returns the exit code.
struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

const Command kCommands[] = {
    {"tree", qvmime::tool::RunTree},       {"unpack", qvmime::tool::RunUnpack},
    {"pack", qvmime::tool::RunPack},       {"headers", qvmime::tool::RunHeaders},
    {"words", qvmime::tool::RunWords},     {"cat", qvmime::tool::RunCat},
};

// Expects args without the program's own name, so that args[0] is the command. Apart from the help
// and version words, it has to match a table entry exactly, case included.
int Run(const std::vector<std::string>& args) {
    using namespace qvmime::tool;
    // Without a command the help goes to standard error and the exit code tells of wrong usage,
    // whereas help that was asked for counts as done.
    if (args.empty()) {
        WriteStandardError(kToolHelp);
        return kExitUsage;
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintText(kToolHelp);
        return kExitDone;
    }
    if (name == "--version") {
        PrintLine(std::string("qvmime ") + QVMIME_TOOL_VERSION);
        return kExitDone;
    }
    for (const Command& command : kCommands) {
        // For "qvmime tree a.eml --json" the handler receives "a.eml" and "--json".
        if (name == command.name) return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return ReportUsage("", "unknown command '" + name + "'");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qvmime::tool;
    PrepareStandardStreams();
    int result;
    try {
        // The conversion of the arguments stands inside the try as well, so an exception from it
        // is reported like one from a command.
        result = Run(Utf8Arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to come first to be
        // reached.
        WriteStandardError("qvmime: out of memory\n");
        return kExitFailure;
    } catch (const std::exception& error) {
        WriteStandardError(std::string("qvmime: ") + error.what() + "\n");
        return kExitFailure;
    }
    // Runs after a failed command too: output that cannot be written replaces the command's result
    // with kExitFailure, so that a script does not take lost output for success.
    if (!FlushStandardOutput()) {
        WriteStandardError("qvmime: cannot write to standard output\n");
        return kExitFailure;
    }
    return result;
}
