/*
 * Sorts a command's arguments into option values and operands in one pass from left to right.
 * StartCommand has Parse fill the Arguments object, which the command then queries; values are
 * filed under an option's first spelling, and a separate sequence keeps options and operands in
 * their given order. Parse adds to what the object holds and keeps what it read before an error,
 * so each run needs a fresh object.
 */
#include "arguments.h"

#include "output.h"

namespace qvmime::tool {
namespace {

const OptionSpec kHelpOption = {"--help", "-h", false};

// Help is matched first, so an entry named "-h" in a command's own table would never be reached.
const OptionSpec* FindOption(const std::vector<OptionSpec>& options, const std::string& name) {
    if (name == kHelpOption.name || name == kHelpOption.alias) return &kHelpOption;
    for (const OptionSpec& option : options) {
        if (name == option.name || (option.alias != nullptr && name == option.alias)) return &option;
    }
    return nullptr;
}

}  // namespace

bool Arguments::Parse(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                      std::string* error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The length test makes "-" and an empty argument operands.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands_.push_back(arg);
            sequence_.emplace_back(std::string(), arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::string inlineValue;
        bool hasInlineValue = false;
        size_t equals = arg.find('=');
        // Only "--" options split, at the first "=": "--set=a=b" has the value "a=b", and "--set="
        // an empty one. "-o=x" is looked up whole.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
            hasInlineValue = true;
        }
        const OptionSpec* option = FindOption(options, name);
        if (option == nullptr) {
            *error = "unknown option '" + name + "'";
            return false;
        }
        std::vector<std::string>& slot = values_[option->name];
        if (!option->takesValue) {
            if (hasInlineValue) {
                *error = "option '" + name + "' takes no value";
                return false;
            }
            // The empty entry makes a repeated flag count once per use in Values.
            slot.emplace_back();
            sequence_.emplace_back(option->name, std::string());
            continue;
        }
        if (hasInlineValue) {
            slot.push_back(inlineValue);
        } else if (i + 1 < args.size()) {
            // Takes the next argument whatever it looks like, even "--", and steps over it.
            slot.push_back(args[++i]);
        } else {
            *error = "option '" + name + "' needs a value";
            return false;
        }
        sequence_.emplace_back(option->name, slot.back());
    }
    return true;
}

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
    auto found = values_.find(name);
    if (found == values_.end() || found->second.empty()) return fallback;
    return found->second.back();
}

std::vector<std::string> Arguments::Values(const std::string& name) const {
    auto found = values_.find(name);
    return found == values_.end() ? std::vector<std::string>() : found->second;
}

int StartCommand(const char* command, const char* help, const std::vector<std::string>& args,
                 const std::vector<OptionSpec>& options, Arguments* arguments) {
    std::string error;
    // Parsing finishes before help is considered, so "--help" beside an unknown option reports
    // wrong usage.
    if (!arguments->Parse(args, options, &error)) return ReportUsage(command, error);
    if (arguments->WantsHelp()) {
        PrintText(help);
        return kExitDone;
    }
    return -1;
}

}  // namespace qvmime::tool
