// What happens to the files of one folder, as the Linux kernel tells it
// (inotify): each creation, open and close of a file directly in the folder,
// in order, from the moment the watch is made. Linux only; elsewhere the
// header declares nothing and a test says why it does not run.
#pragma once

#ifdef __linux__
#define QVMIME_TEST_FOLDER_WATCH 1

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvmime_test_files {

class FolderWatch {
public:
    enum Kind : uint32_t {
        kCreated = IN_CREATE,
        kOpened = IN_OPEN,
        kClosedAfterWrite = IN_CLOSE_WRITE,
    };
    struct Event {
        uint32_t kinds;    // the Kind bits this event carries
        std::string name;  // the entry's name in the folder
    };

    explicit FolderWatch(const std::filesystem::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), kCreated | kOpened | kClosedAfterWrite) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FolderWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool watching() const { return fd_ >= 0; }
    // False when the kernel dropped events because they came faster than
    // they were taken.
    bool complete() const { return !overflowed_; }

    // The events of files in the folder that came since the last call,
    // waiting up to waitMs milliseconds for the first when none is there.
    std::vector<Event> Take(int waitMs) {
        std::vector<Event> events;
        if (fd_ < 0) return events;
        pollfd ready = {fd_, POLLIN, 0};
        if (poll(&ready, 1, waitMs) <= 0) return events;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_Q_OVERFLOW) != 0) overflowed_ = true;
                // Events of the folder itself come without a name.
                if (event->len == 0 || (event->mask & IN_ISDIR) != 0) continue;
                events.push_back({event->mask & (kCreated | kOpened | kClosedAfterWrite), event->name});
            }
        }
        return events;
    }

private:
    int fd_;
    bool overflowed_ = false;
};

}  // namespace qvmime_test_files

#endif
