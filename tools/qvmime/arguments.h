// Command-line parsing shared by the commands: options with and without a
// value, "--name=value", "--" to end the options, "-" as an operand.
#ifndef QVMIME_TOOLS_QVMIME_ARGUMENTS_H
#define QVMIME_TOOLS_QVMIME_ARGUMENTS_H

#include <map>
#include <utility>
#include <string>
#include <vector>

namespace qvmime::tool {

struct OptionSpec {
    const char* name;   // "--subject" or "-o"
    const char* alias;  // another spelling ("--output"), or null
    bool takesValue;
};

class Arguments {
public:
    // Parses args against the options; false with *error set for an unknown
    // option or a missing value. "--help" and "-h" are always known.
    bool Parse(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
               std::string* error);

    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    // The last value given for an option, or fallback.
    std::string Value(const std::string& name, const std::string& fallback = std::string()) const;
    // Every value given for an option, in order.
    std::vector<std::string> Values(const std::string& name) const;
    const std::vector<std::string>& Operands() const { return operands_; }
    // Options and operands in the order given: the option's name (its
    // first spelling) and value, or an empty name and the operand.
    const std::vector<std::pair<std::string, std::string>>& Sequence() const { return sequence_; }
    bool WantsHelp() const { return Has("--help"); }

private:
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> operands_;
    std::vector<std::pair<std::string, std::string>> sequence_;
};

// The start of every command: parses args into *arguments. Returns the exit
// code when the command is already done (its help printed, or wrong usage
// reported), else -1 to go on.
int StartCommand(const char* command, const char* help, const std::vector<std::string>& args,
                 const std::vector<OptionSpec>& options, Arguments* arguments);

}  // namespace qvmime::tool

#endif
