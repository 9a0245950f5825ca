#pragma once
// Thin helpers over the POSIX file calls that core's file code shares: an owned descriptor,
// open, read and write that go on when a signal interrupts them, opening an existing regular
// file without waiting on a pipe, locked temporary files that replace a file whole, and the
// removal of such files that a killed program left behind. The plain calls give errno; where
// the program itself refuses a file, IoError names the caller's operation and the reason.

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

// Collects small writes to a descriptor into large ones. After a failed write it writes nothing
// more and keeps that write's errno, which Put and Flush give from then on (0 before).
class WriteBuffer {
  public:
    explicit WriteBuffer(int fd) : fd_(fd) { buffer_.reserve(kFlushAt); }
    int Put(std::string_view bytes) {
        if (err_ != 0 || buffer_.size() + bytes.size() > kFlushAt) {
            return PutBeyond(bytes);
        }
        buffer_.append(bytes);
        return 0;
    }
    int Flush();

  private:
    int PutBeyond(std::string_view bytes);  // what does not fit, or after a failure

    static constexpr std::size_t kFlushAt = 256 * 1024;
    int fd_;
    std::string buffer_;
    int err_ = 0;
};

// Opens the existing regular file `path` for reading, with `extra_flags` (e.g. O_NOFOLLOW) as
// well. A folder, a pipe or a device is refused: a read from them could block or never end,
// and a pipe does not hang the opening either. Throws IoError with `operation` (Windows-1251).
Fd OpenRegularFile(const std::string& path, const std::string& operation, int extra_flags = 0);
// The same for a file that may well be missing (the settings at a first start): an empty Fd
// instead of an exception, for whatever reason.
Fd OpenRegularFileIfAny(const std::string& path);
// Throws IoError with `operation` unless the open `fd` is a regular file.
void RequireRegularFile(int fd, const std::string& path, const std::string& operation);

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

    // Creates the file that is to replace `target` beside it, `.<target's name><tag>XXXXXX`, with
    // the mode of `target` when that is a regular file (read and write for its owner added),
    // else 0666 minus the umask; a link in the target's place is not followed: 0, or errno.
    int CreateBeside(const std::string& target, std::string_view tag);

    const std::string& Path() const { return path_; }
    // The descriptor it was made with; the lock outlives closing it.
    Fd& File() { return fd_; }
    // Whether `st` describes this file.
    bool IsThisFile(const struct stat& st) const;

    // Closes the file if it is still open and renames it to `target`, replacing whatever has
    // that name (a link there is replaced, never followed): 0, or errno. Durability::Forced
    // also puts the data and then the rename on the disk, for a small file whose last change
    // must outlive a power cut (the settings). Durability::Ordered forces nothing, for a large
    // file (a word base): a killed program loses nothing the system has taken, file systems
    // that order a replacing rename after the file's data (ext4's default, btrfs) keep one
    // whole file across a crash as well, and flushing would cost more than writing it.
    enum class Durability { Forced, Ordered };
    int Commit(const std::string& target, Durability durability);
    // Removes the file; throws IoError with `operation` when that fails or the name stands for
    // another file now.
    void Remove(const std::string& operation);

  private:
    // Removes the file if its name still stands for it; gives why it is not removed (the
    // reason, Windows-1251), or nothing.
    std::string Discard();

    Fd fd_;
    Fd lock_;  // holds the lock however fd_ is closed
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool exists_ = false;
};

// Removes the files of `folder` named `<prefix>XXXXXX` as TempFile names them that are regular
// files and not locked, that is, the leftovers of a killed program; what cannot be looked at or
// removed is left alone.
void RemoveLeftovers(const std::string& folder, std::string_view prefix);
// The same for the files made beside `target` with `tag` (TempFile::CreateBeside).
void RemoveLeftoversBeside(const std::string& target, std::string_view tag);
