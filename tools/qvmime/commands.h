// The tool's commands. Each takes the arguments after its name and returns
// the exit code (kExitDone, kExitUsage, kExitFailure).
#ifndef QVMIME_TOOLS_QVMIME_COMMANDS_H
#define QVMIME_TOOLS_QVMIME_COMMANDS_H

#include <string>
#include <vector>

namespace qvmime::tool {

int RunTree(const std::vector<std::string>& args);
int RunUnpack(const std::vector<std::string>& args);
int RunPack(const std::vector<std::string>& args);
int RunHeaders(const std::vector<std::string>& args);
int RunWords(const std::vector<std::string>& args);
int RunCat(const std::vector<std::string>& args);

}  // namespace qvmime::tool

#endif
