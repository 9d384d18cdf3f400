// The services of the operating system that the library needs, behind one
// narrow interface. win32/ calls the real Windows services; posix/ stands in
// for them on Linux with the same results and the same error codes. No other
// folder includes <windows.h> or a POSIX header.
//
// Every service leaves the calling thread's last-error value as it was: one
// that can fail returns its code (a code of base/result_codes.h, 0 for
// success) and the compiler keeps callers from ignoring it. Only the exports
// set the value, from the codes they are given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvmime {

// A 16-bit text unit (UTF-16). wchar_t on Windows so that wide texts go to
// the W functions unchanged.
#ifdef _WIN32
using WideChar = wchar_t;
#else
using WideChar = char16_t;
#endif

namespace platform {

// The separator of path components: backslash on Windows, "/" on Linux.
#ifdef _WIN32
constexpr WideChar kPathSeparator = L'\\';
#else
constexpr WideChar kPathSeparator = u'/';
#endif

// Room of a path buffer in characters, terminator included (a path of up to
// 260 characters and its NUL).
constexpr uint32_t kPathBufferUnits = 261;

// ---- Last-error value of the calling thread (for the exports alone) ----
uint32_t GetLastErrorValue();
void SetLastErrorValue(uint32_t code);

// ---- String blocks (zero-filled; null on failure) ----
void* AllocZeroed(size_t bytes);
void FreeBlock(void* block);

// ---- Large byte storage ----
// Storage for blocks of kLargeStorageSize bytes and more, a mapping of its
// own: its bytes read as zero until written, it leaves no hole in the heap,
// and it goes back to the system whole. Null when the system has no memory
// for it. Give it back with the same size; the caller wipes what it wrote
// first.
constexpr size_t kLargeStorageSize = size_t{1} << 20;
void* AllocateLargeStorage(size_t bytes);
void ReleaseLargeStorage(void* storage, size_t bytes);
// Tells the system that the n bytes at p (a caller's buffer) are about to
// be overwritten whole, so that pages it has not yet given are given in one
// go rather than one fault at a time. Changes no byte; only large ranges
// are worth it, smaller ones are left alone.
void PrepareForWrite(void* p, size_t n);

// ---- Code pages ----
constexpr uint32_t kAnsiCodePage = 0;  // CP_ACP; UTF-8 on Linux

// Converts 8-bit text in a code page to UTF-16. srcLength -1 means the text
// is NUL-terminated and the terminator is converted too. dstUnits 0 asks for
// the size. Returns 0 with the units written (or needed) in *units, or the
// code of the failure: 87 for an unknown code page or a bad argument, 122
// when the output is too small, 8 without memory. Invalid input becomes
// U+FFFD.
[[nodiscard]] uint32_t MultiByteToWide(uint32_t codePage, const char* src, int srcLength, WideChar* dst, int dstUnits,
                                       int* units);
// The reverse, with the bytes written (or needed) in *bytes; unrepresentable
// characters become "?".
[[nodiscard]] uint32_t WideToMultiByte(uint32_t codePage, const WideChar* src, int srcLength, char* dst, int dstBytes,
                                       int* bytes);
// Whether the two conversions above accept the code page.
bool IsKnownCodePage(uint32_t codePage);

// ---- Files ----
using FileHandle = intptr_t;
constexpr FileHandle kInvalidFile = -1;

// Opens an existing file for reading (shared for reading, sequential scan).
// Returns 0 or the error code (2 not found, 3 path not found, 5 denied...).
[[nodiscard]] uint32_t OpenFileForRead(const char* path, FileHandle* file);
// Creates or truncates a file for writing, not shared.
[[nodiscard]] uint32_t CreateFileForWrite(const WideChar* path, FileHandle* file);
// Creates a new file for writing, not shared, exclusively: when anything of
// that name exists, a link included, it fails with 80 (file exists) and
// follows nothing. Mode 0600 on Linux. Returns 0 or the error code.
[[nodiscard]] uint32_t CreateNewFile(const WideChar* path, FileHandle* file);
// Creates a new file exclusively, as CreateNewFile does, open for reading and
// writing through the one handle returned, not shared, and gone once that
// handle is closed: nothing of it stays, not even when the process ends
// without closing it (deleted on close on Windows; on Linux its name is
// removed at once and the handle keeps the file). Returns 0 or the code.
[[nodiscard]] uint32_t CreateScratchFile(const WideChar* path, FileHandle* file);
// Moves the file's position back to its start. Returns 0 or a code.
[[nodiscard]] uint32_t RewindFile(FileHandle file);
// Reads up to n bytes; *read 0 at the end of the file. Returns 0 or a code.
[[nodiscard]] uint32_t ReadFromFile(FileHandle file, void* buffer, uint32_t n, uint32_t* read);
// Writes n bytes, continuing short writes. Returns 0 or a code (112 disk
// full...; 29 when the system writes nothing without an error).
[[nodiscard]] uint32_t WriteToFile(FileHandle file, const void* data, uint32_t n);
// The file's size in bytes. Returns 0 or a code.
[[nodiscard]] uint32_t GetSizeOfFile(FileHandle file, uint64_t* size);
void CloseFile(FileHandle file);

// ---- Folders and temporary names ----
constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeReparsePoint = 0x400;  // symbolic link or junction
constexpr uint32_t kAttributeOffline = 0x1000;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

// The attributes of a path, without following a final link;
// kInvalidAttributes when it does not exist. Leaves the thread's last-error
// value as it was.
uint32_t GetPathAttributes(const WideChar* path);
// These return 0 or the error code and leave the thread's last-error value
// as it was.
// Makes a folder (mode 0700 on Linux); 183 when the name exists.
[[nodiscard]] uint32_t NewFolder(const WideChar* path);
[[nodiscard]] uint32_t RemoveFolder(const WideChar* path);  // an empty folder or a link to one
[[nodiscard]] uint32_t RemoveFile(const WideChar* path);    // a file or a link
[[nodiscard]] uint32_t ClearReadOnly(const WideChar* path); // makes a file deletable

// Names avoid the Windows macros (CreateDirectory, DeleteFile, ...).

// Lists a folder's entries ("." and ".." included or not; callers skip them).
class FolderListing {
public:
    FolderListing();
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    // Returns 0 or the code (3 when the folder is missing, ...).
    [[nodiscard]] uint32_t Open(const WideChar* folder);
    // Fills name (NUL-terminated, at most 260 units) and attributes and
    // returns 0; at the end of the listing 18 (no more files); where the
    // listing cannot go on, the code of the failure (6 when nothing is open).
    [[nodiscard]] uint32_t Next(WideChar* name, uint32_t nameUnits, uint32_t* attributes);
private:
    void* state_;
};

// The temporary directory with a trailing separator, into a buffer of
// kPathBufferUnits. Returns its length, 0 on failure; leaves the thread's
// last-error value as it was.
uint32_t GetTempDirectory(WideChar* buffer);
// Creates a new empty file named prefix + 1-4 upper-case hex digits + ".TMP"
// in folder, exclusively (mode 0600 on Linux), and writes its path into out
// (kPathBufferUnits). Returns 0 or the code (80 when every name is taken) and
// leaves the thread's last-error value as it was.
[[nodiscard]] uint32_t MakeTempFileName(const WideChar* folder, const WideChar* prefix, WideChar* out);

// ---- Local time ----
struct LocalTime {
    uint32_t hour, minute, second, milliseconds;
};
LocalTime GetLocalClock();

// ---- Locks ----
// A re-entrant lock (a critical section on Windows, std::recursive_mutex on
// Linux).
class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;
    void Enter();
    void Leave();
private:
    alignas(8) unsigned char storage_[64];
};

// Holds a RecursiveLock for a scope.
class LockHolder {
public:
    explicit LockHolder(RecursiveLock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockHolder() { lock_.Leave(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
private:
    RecursiveLock& lock_;
};

// ---- Handle check ----
// Whether n bytes at p can be read (IsBadReadPtr on Windows; true for any
// non-null pointer on Linux, where the live-object registry decides).
bool IsReadable(const void* p, size_t n);

}  // namespace platform
}  // namespace qvmime
