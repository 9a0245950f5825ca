#include "core/posixfile.h"

#include <dirent.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "core/cp1251.h"
#include "core/ioerror.h"

namespace {

// Calls `call` again while a signal interrupts it (a negative result with EINTR).
template <typename Call>
auto Retrying(Call call) {
    decltype(call()) rc;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
    std::string suffix(kSuffixLength, ' ');
    for (char& c : suffix) {
        c = kNameCharacters[pick(generator)];
    }
    return suffix;
}

bool IsTempName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix)) {
        return false;
    }
    name.remove_prefix(prefix.size());
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return kNameCharacters.find(c) != std::string_view::npos; });
}

int FlockRetrying(int fd, int operation) {
    return Retrying([&] { return ::flock(fd, operation); });
}

// The folder of `path` ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The name of the files made beside `target` with `tag`, without their suffix:
// `.<target's name><tag>`.
std::string BesidePrefix(const std::string& target, std::string_view tag) {
    return "." + target.substr(target.rfind('/') + 1) + std::string(tag);
}

// The mode for a file that replaces `target` (TempFile::CreateBeside); never without read and
// write for its owner, so that the program can open what it wrote.
std::optional<mode_t> ModeToKeep(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
}

}  // namespace

Fd::~Fd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
    const Fd old(std::exchange(fd_, std::exchange(other.fd_, -1)));  // closed as it goes
    return *this;
}

int Fd::Close() {
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 || errno == EINTR ? 0 : errno;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
    return Retrying([&] { return ::open(path, flags, mode); });
}

ssize_t ReadRetrying(int fd, void* data, std::size_t size) {
    return Retrying([&] { return ::read(fd, data, size); });
}

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = Retrying([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int WriteBuffer::PutBeyond(std::string_view bytes) {
    if (err_ == 0 && Flush() == 0) {
        if (bytes.size() > kFlushAt) {
            err_ = WriteAll(fd_, bytes);
        } else {
            buffer_.append(bytes);
        }
    }
    return err_;
}

int WriteBuffer::Flush() {
    if (err_ == 0 && !buffer_.empty()) {
        err_ = WriteAll(fd_, buffer_);
    }
    buffer_.clear();
    return err_;
}

namespace {

// What makes the open `fd` unusable as a regular file, or nothing when it is one.
std::optional<IoError> NotRegularFile(int fd, const std::string& path,
                                      const std::string& operation) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return IoError(operation, path, errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return IoError(operation, path, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        return IoError(operation, path, cp1251::FromUtf8(kNotRegularFileReason));
    }
    return std::nullopt;
}

// The regular file `path` opened for reading, or an empty Fd and `problem` saying why. It
// throws nothing: a missing settings file at a first start must not page in the unwinder.
Fd OpenRegular(const std::string& path, const std::string& operation, int extra_flags,
               std::optional<IoError>& problem) {
    // Non-blocking only for the opening, so that a pipe cannot hang it.
    Fd fd(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra_flags));
    problem = fd ? NotRegularFile(fd.Get(), path, operation) : IoError(operation, path, errno);
    if (problem) {
        return Fd();
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

void RequireRegularFile(int fd, const std::string& path, const std::string& operation) {
    if (auto problem = NotRegularFile(fd, path, operation)) {
        throw *problem;
    }
}

Fd OpenRegularFile(const std::string& path, const std::string& operation, int extra_flags) {
    std::optional<IoError> problem;
    Fd fd = OpenRegular(path, operation, extra_flags, problem);
    if (problem) {
        throw *problem;
    }
    return fd;
}

Fd OpenRegularFileIfAny(const std::string& path) {
    std::optional<IoError> problem;
    return OpenRegular(path, {}, 0, problem);
}

TempFile::~TempFile() {
    Discard();
}

int TempFile::Create(const std::string& folder, std::string_view prefix,
                     std::optional<mode_t> mode) {
    std::string stem = folder.empty() ? std::string(".") : folder;
    if (stem.back() != '/') {
        stem += '/';
    }
    stem += prefix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = stem + RandomSuffix();
        Fd fd(OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           mode ? S_IRUSR | S_IWUSR : 0666));
        if (!fd) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        // Another copy may find the file before it is locked, take it for a leftover and
        // remove it; a name that is gone once the lock is ours means starting again.
        Fd lock(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
        if (lock) {
            FlockRetrying(lock.Get(), LOCK_EX);  // without a lock, only the sweep is less safe
        }
        struct stat st {};
        const bool looked = ::fstat(fd.Get(), &st) == 0;
        if (looked && st.st_nlink == 0) {
            continue;
        }
        if (!looked || (mode && ::fchmod(fd.Get(), *mode) != 0)) {
            const int err = errno;
            ::unlink(path.c_str());
            return err;
        }
        Discard();
        fd_ = std::move(fd);
        lock_ = std::move(lock);
        path_ = std::move(path);
        device_ = st.st_dev;
        inode_ = st.st_ino;
        exists_ = true;
        return 0;
    }
    return EEXIST;
}

int TempFile::CreateBeside(const std::string& target, std::string_view tag) {
    return Create(FolderOf(target), BesidePrefix(target, tag), ModeToKeep(target));
}

bool TempFile::IsThisFile(const struct stat& st) const {
    return S_ISREG(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_;
}

int TempFile::Commit(const std::string& target, Durability durability) {
    const bool forced = durability == Durability::Forced;
    if (fd_ && forced && ::fsync(fd_.Get()) != 0) {
        return errno;
    }
    if (const int err = fd_ ? fd_.Close() : 0) {
        return err;
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        return errno;
    }
    exists_ = false;
    // A failure here leaves a complete file either way.
    const Fd folder(
        forced ? OpenRetrying(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (folder) {
        ::fsync(folder.Get());
    }
    return 0;
}

void TempFile::Remove(const std::string& operation) {
    const std::string path = path_;
    if (const std::string reason = Discard(); !reason.empty()) {
        throw IoError(operation, path, reason);
    }
}

std::string TempFile::Discard() {
    if (!std::exchange(exists_, false)) {
        return {};
    }
    fd_ = Fd();
    struct stat st {};
    std::string reason;
    if (::lstat(path_.c_str(), &st) != 0) {
        reason = SystemReason(errno);
    } else if (!IsThisFile(st)) {
        reason = cp1251::FromUtf8(kReplacedFileReason);
    } else if (::unlink(path_.c_str()) != 0) {
        reason = SystemReason(errno);
    }
    lock_ = Fd();
    return reason;
}

void RemoveLeftovers(const std::string& folder, std::string_view prefix) {
    Fd dir(OpenRetrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        return;
    }
    DIR* listing = ::fdopendir(::fcntl(dir.Get(), F_DUPFD_CLOEXEC, 0));
    if (listing == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (!IsTempName(name, prefix)) {
            continue;
        }
        Fd file(::openat(dir.Get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!file || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
            continue;
        }
        // A lock held means a running copy is writing it.
        if (FlockRetrying(file.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat named {};
        if (::fstatat(dir.Get(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            ::unlinkat(dir.Get(), name, 0);
        }
    }
    ::closedir(listing);
}

void RemoveLeftoversBeside(const std::string& target, std::string_view tag) {
    RemoveLeftovers(FolderOf(target), BesidePrefix(target, tag));
}
