// How the system writes paths, for the tool's files that build and cut
// them: the separator it writes, where a file name starts, and the drive
// roots that need no creating. Defined in platform/posix and platform/win32.
#ifndef QVMIME_TOOLS_QVMIME_PLATFORM_PATH_SYNTAX_H
#define QVMIME_TOOLS_QVMIME_PLATFORM_PATH_SYNTAX_H

#include <string_view>

namespace qvmime::tool {

// The separator written between a folder and a name in it.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The characters after the last of which a file name starts ("/", "\" and a
// drive's colon on Windows; "/" on Linux).
std::string_view FileNameSeparators();

// Whether the path is a drive ("C:"), which exists without being made; never
// on Linux.
bool IsDrive(std::string_view path);

}  // namespace qvmime::tool

#endif
