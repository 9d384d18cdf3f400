// The tool's operating-system services on Windows: wide command lines and
// paths (long ones in the "\\?\" form), the file and folder calls, the
// console, the time zone.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "os_services.h"
#include "platform/local_clock.h"
#include "platform/path_syntax.h"

namespace qvmime::tool {

namespace {

std::wstring Widen(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here. As the
    // length is given, the size counts no terminator.
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Paths this long need the "\\?\" form, which lifts the limit of MAX_PATH
// characters (a folder path leaves less room than that for a file name).
constexpr size_t kLongPathThreshold = 240;

// A path for the wide file functions: as it is when short, else absolute in
// the long form.
std::wstring WidePath(const std::string& path) {
    std::wstring wide = Widen(path);
    // The length is counted in UTF-16 units, after the conversion. A path already in the long form
    // must not get the prefix twice.
    if (wide.size() < kLongPathThreshold || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    // Windows does not resolve relative parts or turn "/" into "\" in the long form, so the path
    // is made absolute first. This call returns the room needed with the terminator, the second
    // one the length without it: 5 and then 4 for "C:\a". If either fails, the path goes on
    // unchanged and the file function reports the error.
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    DWORD written = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (written == 0 || written >= size) return wide;
    full.resize(written);
    // A network path takes its own prefix in place of its two backslashes: "\\server\share\f"
    // becomes "\\?\UNC\server\share\f".
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string Narrow(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length -1 makes the size include the terminator: "ab" gives 3 and is cut back to 2
    // below. A size of 1 is empty text and 0 a failed conversion; both give an empty string.
    if (size <= 1) return std::string();
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(size - 1));
    return narrow;
}

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Call it directly after the function that failed, since a later system call may replace the code.
// A code of 0 becomes 31, so that a failure is not taken for success.
uint32_t LastCode() {
    DWORD code = GetLastError();
    return code == 0 ? 31u : static_cast<uint32_t>(code);
}

}  // namespace

std::vector<std::string> Utf8Arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    // The arguments of main come in the process's ANSI code page, which cannot hold every name, so
    // the wide command line is split again instead.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    // The array and its strings are one block, freed by this single call.
    LocalFree(wide);
    return arguments;
}

namespace {

// Kept outside the functions because an atexit handler takes no arguments; 0 means there is
// nothing to give back.
UINT savedConsoleCodePage = 0;

// The console's code page belongs to the console, not to this process:
// give back the one it had.
void RestoreConsoleCodePage() {
    if (savedConsoleCodePage != 0) SetConsoleOutputCP(savedConsoleCodePage);
}

}  // namespace

void PrepareStandardStreams() {
    // In text mode the C library would write a line feed as carriage return and line feed, and
    // take Ctrl+Z in the input for its end.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    savedConsoleCodePage = GetConsoleOutputCP();
    // The handler is registered only if the code page was really changed. GetConsoleOutputCP
    // returns 0 when there is no console.
    if (savedConsoleCodePage != 0 && savedConsoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(RestoreConsoleCodePage);
    } else {
        savedConsoleCodePage = 0;
    }
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, so its success is the answer; the mode itself is
    // not used.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

InputFile::~InputFile() {
    if (owned_) CloseHandle(AsHandle(handle_));
}

uint32_t InputFile::Open(const std::string& path) {
    if (path == "-") {
        handle_ = reinterpret_cast<intptr_t>(GetStdHandle(STD_INPUT_HANDLE));
        owned_ = false;
        return 0;
    }
    // Other programs may read the file meanwhile but not write to it, and the open fails if one
    // already has it open for writing. Without FILE_FLAG_BACKUP_SEMANTICS a folder is refused, so
    // no separate check is needed.
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastCode();
    handle_ = reinterpret_cast<intptr_t>(file);
    owned_ = true;
    return 0;
}

uint32_t InputFile::Read(void* buffer, size_t capacity, size_t* count) {
    DWORD done = 0;
    // ReadFile counts in 32 bits, so a larger capacity is cut to 0x40000000 bytes; the caller gets
    // a short count and reads on.
    DWORD want = capacity > 0x40000000u ? 0x40000000u : static_cast<DWORD>(capacity);
    if (!ReadFile(AsHandle(handle_), buffer, want, &done, nullptr)) {
        DWORD code = GetLastError();
        // The writer of a pipe closing its end is the end of the input.
        if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
            *count = 0;
            return 0;
        }
        return code == 0 ? 31u : static_cast<uint32_t>(code);
    }
    *count = done;
    return 0;
}

int64_t InputFile::Size() const {
    // Pipes and consoles have no length to ask for.
    if (GetFileType(AsHandle(handle_)) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(AsHandle(handle_), &size)) return -1;
    return size.QuadPart;
}

uint32_t InputFile::Rewind() {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    return SetFilePointerEx(AsHandle(handle_), start, nullptr, FILE_BEGIN) ? 0 : LastCode();
}

OutputFile::~OutputFile() { Close(); }

uint32_t OutputFile::Create(const std::string& path, bool exclusive) {
    if (path == "-") {
        handle_ = reinterpret_cast<intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
        owned_ = false;
        return 0;
    }
    // The share mode 0 keeps others from opening the file until it is closed. CREATE_NEW fails if
    // the name exists, CREATE_ALWAYS empties the existing file.
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              exclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastCode();
    handle_ = reinterpret_cast<intptr_t>(file);
    owned_ = true;
    return 0;
}

uint32_t OutputFile::WriteThrough(const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // Pieces fit the 32-bit count of WriteFile: 0xC0000000 bytes go out in three writes if
        // each piece is taken whole.
        DWORD piece = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        DWORD done = 0;
        if (!WriteFile(AsHandle(handle_), bytes, piece, &done, nullptr)) return LastCode();
        // A write that takes nothing would repeat for ever.
        if (done == 0) return kCodeWriteFault;
        bytes += done;
        length -= done;
    }
    return 0;
}

uint32_t OutputFile::Close() {
    // Flush needs the open handle, so it comes first, and its code wins over one from CloseHandle.
    uint32_t code = handle_ == -1 ? 0 : Flush();
    if (owned_ && !CloseHandle(AsHandle(handle_)) && code == 0) code = LastCode();
    owned_ = false;
    handle_ = -1;
    return code;
}

// The folder handle is held without FILE_SHARE_DELETE: while files are made
// in it, the folder can be neither renamed nor removed, so its path keeps
// naming it; a folder that is itself a reparse point is refused. Each file
// is created new and opened as itself, never through a reparse point.
OutputFolder::~OutputFolder() {
    if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

uint32_t OutputFolder::Open(const std::string& path) {
    // A folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS. FILE_FLAG_OPEN_REPARSE_POINT
    // opens a link itself and not its target, without which the attribute check below could not
    // see it.
    HANDLE folder = CreateFileW(WidePath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return LastCode();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder, &info)) {
        // Read before CloseHandle, which may replace the last error.
        uint32_t code = LastCode();
        CloseHandle(folder);
        return code;
    }
    // Tested before the folder attribute, because a junction carries both and has to be reported
    // as a link.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(folder);
        return kCodeFolderIsLink;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(folder);
        return kCodePathNotFound;
    }
    // Create builds its paths from this one; it is set together with the handle, after the checks
    // have passed.
    folderPath_ = path;
    handle_ = reinterpret_cast<intptr_t>(folder);
    return 0;
}

uint32_t OutputFolder::Create(const std::string& name, OutputFile* file) {
    if (handle_ == -1) return kCodePathNotFound;
    // The length of the joined path decides about the long form, so a short folder with a long
    // name gets it too.
    HANDLE made = CreateFileW(WidePath(folderPath_ + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (made == INVALID_HANDLE_VALUE) return LastCode();
    file->handle_ = reinterpret_cast<intptr_t>(made);
    file->owned_ = true;
    return 0;
}

uint32_t MakeFolder(const std::string& path) {
    if (CreateDirectoryW(WidePath(path).c_str(), nullptr)) return 0;
    return LastCode();
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    // The failure value has all bits set, the folder bit included, so it has to be excluded first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint32_t RemoveFile(const std::string& path) {
    // A folder or a read-only file is not deleted and gives an error code.
    if (DeleteFileW(WidePath(path).c_str())) return 0;
    return LastCode();
}

bool IsSameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        // Asking for no access rights reads the file's identity even while it is open elsewhere
        // without sharing, as an OutputFile is. FILE_FLAG_BACKUP_SEMANTICS admits folders, and
        // links are followed.
        HANDLE file = CreateFileW(WidePath(*paths[i]).c_str(), 0, share, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        BOOL known = GetFileInformationByHandle(file, &info[i]);
        CloseHandle(file);
        if (!known) return false;
    }
    // A file index is unique within its volume only, so the serial number is compared as well; the
    // index comes in two halves.
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

void ReadLocalClock(std::tm* local, long* offsetMinutes) {
    std::time_t now = std::time(nullptr);
    *local = std::tm{};
    localtime_s(local, &now);
    TIME_ZONE_INFORMATION zone;
    DWORD kind = GetTimeZoneInformation(&zone);
    // Windows gives the minutes to add to local time to reach UTC, hence the change of sign below:
    // a Bias of -60 with a DaylightBias of -60 makes -120, an offset of 120.
    long bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    *offsetMinutes = -bias;
}

std::string UniqueToken() {
    char text[64];
    // At most 10 digits, a dot and 20 digits, which fit in 64 characters with the terminator.
    std::snprintf(text, sizeof text, "%lu.%llu", static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long long>(GetTickCount64()));
    std::random_device device;
    return std::string(text) + "." + std::to_string(device());
}

// The colon counts because "C:name" is a file name directly after a drive.
std::string_view FileNameSeparators() { return "/\\:"; }

// "C:\" has three characters and is no match; the character before the colon is not examined.
bool IsDrive(std::string_view path) { return path.size() == 2 && path[1] == ':'; }

}  // namespace qvmime::tool
