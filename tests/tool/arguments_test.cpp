/*
 * Runs the command-line parser over one small option table, first with a line that mixes the
 * accepted spellings, then with lines it must refuse with a message.
 */
#include "arguments.h"

#include <gtest/gtest.h>

namespace qvmime::tool {
namespace {

const std::vector<OptionSpec> kOptions = {{"-o", "--output", true}, {"--to", nullptr, true}, {"--q", "-q", false}};

TEST(Arguments, ReadsOptionsInEveryFormAndKeepsOperandsInOrder) {
    Arguments arguments;
    std::string error;
    // The first "--" ends option reading, so the "--to" and "b" after it become operands; a lone
    // "-" is an operand as well.
    ASSERT_TRUE(arguments.Parse({"a", "--output", "dir", "--to=x", "-", "--to", "y", "-q", "--", "--to", "b"},
                                kOptions, &error))
        << error;
    EXPECT_EQ(arguments.Value("-o"), "dir");
    EXPECT_EQ(arguments.Values("--to"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(arguments.Has("--q"));
    EXPECT_EQ(arguments.Operands(), (std::vector<std::string>{"a", "-", "--to", "b"}));
    EXPECT_FALSE(arguments.WantsHelp());
}

TEST(Arguments, RefusesUnknownOptionsAndMissingValues) {
    // "-o" and "--to" stand last with no value after them, and "--q" takes none, so "--q=1" is
    // refused.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"-o"}, {"x", "--to"}, {"--q=1"}}) {
        Arguments arguments;
        std::string error;
        EXPECT_FALSE(arguments.Parse(args, kOptions, &error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
    Arguments help;
    std::string error;
    ASSERT_TRUE(help.Parse({"-h"}, kOptions, &error));
    EXPECT_TRUE(help.WantsHelp());
}

}  // namespace
}  // namespace qvmime::tool
