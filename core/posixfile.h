#pragma once
// Thin helpers over the POSIX file calls that core's file code shares: an owned descriptor,
// and open, read and write that go on when a signal interrupts them. What a failure means and
// how it is reported is the callers' business.

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

// An owned file descriptor, closed when it goes.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept;
    Fd& operator=(Fd&& other) noexcept;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release();
    // Closes and reports what close says: 0 or errno. A written file may lose its last write
    // only here.
    int Close();

  private:
    int fd_ = -1;
};

// open(2), again after an interruption; -1 with errno on failure.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);

// read(2), again after an interruption: the bytes read, 0 at the end, -1 with errno.
ssize_t ReadRetrying(int fd, void* data, std::size_t size);

// Writes all of `bytes`: 0, or the errno of the failing write (ENOSPC when the file takes
// nothing more).
int WriteAll(int fd, std::string_view bytes);
