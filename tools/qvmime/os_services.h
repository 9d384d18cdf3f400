// The few operating-system services the tool needs: UTF-8 command lines,
// files and folders by UTF-8 path, terminals, the local time. Everything that
// includes an OS header lives in platform/posix and platform/win32; how
// paths are written is in platform/path_syntax.h.
#ifndef QVMIME_TOOLS_QVMIME_OS_SERVICES_H
#define QVMIME_TOOLS_QVMIME_OS_SERVICES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/path_syntax.h"

namespace qvmime::tool {

// Codes of file and system calls, in the numbering the library reports
// (the Windows error codes) on every build.
constexpr uint32_t kCodeFileNotFound = 2;
constexpr uint32_t kCodePathNotFound = 3;
constexpr uint32_t kCodeAccessDenied = 5;
constexpr uint32_t kCodeWriteFault = 29;
constexpr uint32_t kCodeFileExists = 80;
constexpr uint32_t kCodeAlreadyExists = 183;
// A folder to write into is a symbolic link or junction (ERROR_STOPPED_ON_SYMLINK).
constexpr uint32_t kCodeFolderIsLink = 681;

// The program's arguments after the program name, as UTF-8 (on Windows read
// from the UTF-16 command line, so that any file name survives).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Puts the standard streams in binary mode (Windows), so that line ends are
// written as they are, and makes the console show UTF-8.
void PrepareStandardStreams();

// Whether standard error is a terminal.
bool StandardErrorIsTerminal();

// Writes bytes to standard output or standard error, after clearing a
// progress line; false when it fails.
bool WriteStandardOutput(const void* data, size_t length);
void WriteStandardError(const std::string& text);
// Writes to standard error as it is: for the progress line itself.
void WriteStandardErrorRaw(const std::string& text);
bool FlushStandardOutput();

// A file opened for reading, or standard input for the path "-".
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file; returns 0 or the code of the failure.
    uint32_t Open(const std::string& path);
    // Reads up to capacity bytes; *count 0 at the end. Returns 0 or a code.
    uint32_t Read(void* buffer, size_t capacity, size_t* count);
    // The size of a regular file, or -1 when unknown (a pipe, a terminal).
    int64_t Size() const;
    // Goes back to the start of a regular file; returns 0 or a code.
    uint32_t Rewind();

private:
    intptr_t handle_ = -1;
    bool owned_ = false;
};

// A file opened for writing, or standard output for the path "-". Writes
// are gathered into pieces of kOutputBufferSize bytes.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file; when exclusive, fails with kCodeFileExists when any
    // entry of that name exists (a link included), else truncates it.
    uint32_t Create(const std::string& path, bool exclusive);
    uint32_t Write(const void* data, size_t length);
    // Writes what is gathered and closes the file; returns 0 or the code of
    // a failed write.
    uint32_t Close();

    static constexpr size_t kOutputBufferSize = 64 * 1024;

private:
    friend class OutputFolder;
    uint32_t WriteThrough(const void* data, size_t length);
    uint32_t Flush();

    intptr_t handle_ = -1;
    bool owned_ = false;
    std::vector<char> pending_;
};

// A folder opened once, so that the files made in it stay in it: a link
// (or junction) as the folder itself is refused, the folder is held open,
// and each file is created relative to that handle, exclusively, never
// through a link. Swapping the folder's path for a link while files are
// being written sends none of them elsewhere.
class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens an existing folder; returns 0, kCodeFolderIsLink, or the
    // system's code.
    uint32_t Open(const std::string& path);
    // Creates the file name (one path component) in the folder for writing;
    // fails with kCodeFileExists when any entry of that name exists.
    uint32_t Create(const std::string& name, OutputFile* file);

private:
    intptr_t handle_ = -1;
    std::string folderPath_;  // Windows: the folder's path, held by the handle
};

// Creates one folder; returns 0, kCodeFileExists/kCodeAlreadyExists when an
// entry of that name exists, or another code.
uint32_t MakeFolder(const std::string& path);
// Creates a folder and its missing parents; an existing folder is fine.
uint32_t MakeFolders(const std::string& path);
// Whether the path names an existing folder.
bool IsFolder(const std::string& path);
// Whether any entry (file, folder, link) of that name exists.
bool PathExists(const std::string& path);
// Whether two paths name the same existing file (so that writing one would
// destroy the other).
bool IsSameFile(const std::string& a, const std::string& b);
// Deletes a file; returns 0 or a code.
uint32_t RemoveFile(const std::string& path);

// The local time as a message date: "Tue, 22 Dec 2026 17:30:05 +0100".
std::string LocalMessageDate();
// A text that differs between runs and processes, for unique identifiers.
std::string UniqueToken();

}  // namespace qvmime::tool

#endif
