// Unique names in a folder: the prefix "qv", one to four upper-case
// hexadecimal digits and, for files, ".TMP". A folder holds at most 65,535
// names of each kind. The search costs the same whatever the folder holds:
// it tries a bounded number of numbers, each drawn at random, so that names
// planted in a shared folder can make it neither slow nor, short of nearly
// all of them, fail; a folder with no free name found is reported as such.
#pragma once

#include <cstdint>

#include "base/heap_string.h"
#include "base/result_codes.h"
#include "platform/platform.h"

namespace qvmime::unique_names {

// No free name was found.
constexpr uint32_t kNoFreeName = codes::kNoFileName;

// Numbers tried per name. With nine tenths of the names taken, a search
// fails about once in 5 * 10^11; with 99 in 100, once in 13.
constexpr uint32_t kTries = 256;
// Tests: the first numbers tried after FixFirstNumber, one after another.
constexpr uint32_t kFixedRunLength = 16;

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

// Tests: from now on every search first tries kFixedRunLength numbers
// from number on (1 to 0xFFFF); 0 returns to random numbers only.
void FixFirstNumber(uint32_t number);

}  // namespace qvmime::unique_names
