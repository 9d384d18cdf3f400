// Unique names in a folder: the prefix "qv", one to four upper-case
// hexadecimal digits and, for files, ".TMP". A folder holds at most 65,535
// names of each kind. The search costs the same whatever the folder holds:
// it tries short runs of numbers from random starts, a bounded number of
// times, so that names planted in a shared folder cannot make it slow, and
// reports a folder with no free name found as such.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "base/result_codes.h"
#include "platform/platform.h"

namespace qvmime::unique_names {

// No free name was found.
constexpr uint32_t kNoFreeName = codes::kNoFileName;

// Numbers tried per name: kRuns runs of kRunLength consecutive numbers.
constexpr uint32_t kRuns = 16;
constexpr uint32_t kRunLength = 16;

// Creates a new file in folder exclusively and keeps it open for writing:
// *file is its handle and path its path. Returns 0, kNoFreeName when
// every name tried was taken, 206 when the path would be too long, 8 when
// memory runs out, else the system's code. Nothing is left on disk after a
// failure.
[[nodiscard]] uint32_t CreateUniqueFile(const WideChar* folder, WideHeapString& path, platform::FileHandle* file);
// The same with platform::CreateScratchFile: the file is open for reading
// and writing and is gone once its handle is closed.
[[nodiscard]] uint32_t CreateUniqueScratchFile(const WideChar* folder, WideHeapString& path,
                                               platform::FileHandle* file);
// Creates a new folder in parent exclusively; the same results.
[[nodiscard]] uint32_t CreateUniqueFolder(const WideChar* parent, WideHeapString& path);

// Tests: from now on the first run of every search starts at number (1 to
// 0xFFFF); 0 returns to random starts.
void FixFirstNumber(uint32_t number);

}  // namespace qvmime::unique_names
