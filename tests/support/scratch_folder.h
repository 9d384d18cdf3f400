// A fresh folder under the temporary directory for one test, deleted with
// everything in it afterwards. Built on the platform layer only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/wide_text.h"

namespace qvmime::testing {

class ScratchFolder {
public:
    ScratchFolder() {
        WideChar dir[platform::kPathBufferUnits] = {};
        WideChar file[platform::kPathBufferUnits] = {};
        const WideChar prefix[] = {'q', 't', 0};
        EXPECT_GT(platform::GetTempDirectory(dir), 0u);
        for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
            if (platform::MakeTempFileName(dir, prefix, file) != 0) break;
            WideText folder(file);
            folder += QV_W(".d");
            if (platform::NewFolder(folder.c_str()) == 0) path_ = folder;
            static_cast<void>(platform::RemoveFile(file));
        }
        EXPECT_FALSE(path_.empty()) << "no scratch folder";
    }
    ~ScratchFolder() { Delete(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const WideText& path() const { return path_; }
    // The path of an entry of the folder (name may hold separators).
    WideText Join(const WideText& name) const { return path_ + platform::kPathSeparator + name; }

    // Makes a file with the given content; true on success.
    static bool WriteFile(const WideText& path, const std::string& content) {
        platform::FileHandle file = platform::kInvalidFile;
        if (platform::CreateFileForWrite(path.c_str(), &file) != 0) return false;
        const uint32_t code =
            content.empty() ? 0 : platform::WriteToFile(file, content.data(), static_cast<uint32_t>(content.size()));
        platform::CloseFile(file);
        return code == 0;
    }

    static bool Exists(const WideText& path) { return platform::GetPathAttributes(path.c_str()) != platform::kInvalidAttributes; }

    // Deletes a tree without following links, through the platform calls
    // alone (the tests of the library's own routine must not rely on it).
    static void Delete(const WideText& path) {
        if (path.empty()) return;
        const uint32_t attributes = platform::GetPathAttributes(path.c_str());
        if (attributes == platform::kInvalidAttributes) return;
        if ((attributes & platform::kAttributeReparsePoint) != 0) {
            if (platform::RemoveFolder(path.c_str()) != 0) static_cast<void>(platform::RemoveFile(path.c_str()));
            return;
        }
        if ((attributes & platform::kAttributeDirectory) == 0) {
            static_cast<void>(platform::ClearReadOnly(path.c_str()));
            static_cast<void>(platform::RemoveFile(path.c_str()));
            return;
        }
        {
            platform::FolderListing listing;
            WideChar name[platform::kPathBufferUnits];
            uint32_t entryAttributes = 0;
            if (listing.Open(path.c_str()) == 0) {
                while (listing.Next(name, platform::kPathBufferUnits, &entryAttributes) == 0) {
                    const WideText entry(name);
                    if (entry == QV_W(".") || entry == QV_W("..")) continue;
                    Delete(path + platform::kPathSeparator + entry);
                }
            }
        }
        static_cast<void>(platform::RemoveFolder(path.c_str()));
    }

private:
    WideText path_;
};

}  // namespace qvmime::testing
