#pragma once
// Thin helpers over the POSIX file calls that core's file code shares: an owned descriptor,
// open, read and write that go on when a signal interrupts them, locked temporary files that
// replace a file whole, and the removal of such files that a killed program left behind. What
// a failure means and how it is reported is the callers' business.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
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

// What TempFile::Remove gives when the file's name stands for another file now.
inline constexpr int kNameTakenByAnother = -2;

// Writes all of `bytes`: 0, or the errno of the failing write (ENOSPC when the file takes
// nothing more).
int WriteAll(int fd, std::string_view bytes);

// The mode a file that replaces `target` is given: the mode of `target` when that is a regular
// file (never without read and write for its owner, so that the program can open what it
// wrote), or nothing when `target` is missing or anything else, so that the new file gets
// 0666 minus the umask like any new file. A link in the target's place is not followed.
std::optional<mode_t> ModeToKeep(const std::string& target);

// A file made under a fresh name `<folder>/<prefix>XXXXXX` (six letters or digits) that was no
// file before, holding an advisory lock (flock) for as long as this object lives, so that
// RemoveLeftovers run by another copy of the program leaves it alone. It is removed again when
// the object goes unless it has been renamed to its final place first. Removal checks that the
// name still stands for this very file.
class TempFile {
  public:
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates the file for writing, with `mode` or else 0666 minus the umask: 0, or errno.
    int Create(const std::string& folder, std::string_view prefix,
               std::optional<mode_t> mode = std::nullopt);

    const std::string& Path() const { return path_; }
    // The descriptor it was made with; the lock outlives closing it.
    Fd& File() { return fd_; }
    // Whether `st` describes this file.
    bool IsThisFile(const struct stat& st) const;

    // Renames the file to `target`, replacing whatever has that name (a link there is replaced,
    // never followed): 0, or errno.
    int RenameTo(const std::string& target);
    // Removes the file: 0, errno, or kNameTakenByAnother.
    int Remove();

  private:
    Fd fd_;
    Fd lock_;  // holds the lock however fd_ is closed
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool exists_ = false;
};

// Removes the files of `folder` named `<prefix>XXXXXX` as TempFile names them that are regular
// files and not locked, that is, the leftovers of a killed program. Gives how many it removed;
// what cannot be looked at or removed is left alone.
int RemoveLeftovers(const std::string& folder, std::string_view prefix);
