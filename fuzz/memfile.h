#pragma once
// One file in memory for a whole fuzzing run (memfd_create), so that every input is written
// and read without touching a disk. Code that wants a path gets /proc/self/fd/N for it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzzsupport {

inline int MemoryFd() {
    static const int fd = [] {
        const int f = ::memfd_create("kalvexo-fuzz", MFD_CLOEXEC);
        if (f < 0) {
            std::abort();
        }
        return f;
    }();
    return fd;
}

inline const std::string& MemoryPath() {
    static const std::string path = "/proc/self/fd/" + std::to_string(MemoryFd());
    return path;
}

// Replaces the file's content by `bytes` and rewinds it.
inline void WriteMemoryFile(std::string_view bytes) {
    const int fd = MemoryFd();
    bool ok = ::ftruncate(fd, 0) == 0;
    for (std::size_t put = 0; ok && put < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + put, bytes.size() - put, static_cast<off_t>(put));
        ok = n > 0;
        put += ok ? static_cast<std::size_t>(n) : 0;
    }
    if (!ok || ::lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
}

}  // namespace fuzzsupport
