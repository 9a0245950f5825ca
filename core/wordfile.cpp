#include "core/wordfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/ioerror.h"
#include "core/posixfile.h"

namespace {

constexpr const char* kNotOpen = "Файл не открыт";
constexpr const char* kPastEnd = "Чтение за концом файла";

}  // namespace

WordListFile::~WordListFile() {
    CloseQuietly();
}

WordListFile::WordListFile(WordListFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      writable_(std::exchange(other.writable_, false)) {}

WordListFile& WordListFile::operator=(WordListFile&& other) noexcept {
    if (this != &other) {
        CloseQuietly();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        writable_ = std::exchange(other.writable_, false);
    }
    return *this;
}

void WordListFile::OpenForReading(std::string path) {
    Assign(std::move(path));
    fd_ = OpenRegularFile(path_, OperationText(FileOperation::Open)).Release();
    writable_ = false;
}

void WordListFile::Assign(std::string path) {
    CloseQuietly();
    path_ = std::move(path);
}

void WordListFile::CloseQuietly() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    writable_ = false;
}

void WordListFile::Create() {
    CloseQuietly();
    Fd fd(OpenRetrying(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) {
        ThrowIoError(FileOperation::Create, path_, errno);
    }
    // A directory, a pipe or a device has no records.
    RequireRegularFile(fd.Get(), path_, OperationText(FileOperation::Create));
    fd_ = fd.Release();
    writable_ = true;
}

void WordListFile::Close() {
    if (fd_ < 0) {
        return;
    }
    const int rc = ::close(std::exchange(fd_, -1));
    const bool was_writable = std::exchange(writable_, false);
    // A written file may report a lost write only here; a file that was only read has
    // nothing to lose.
    if (rc != 0 && was_writable && errno != EINTR) {
        ThrowIoError(FileOperation::Close, path_, errno);
    }
}

void WordListFile::FailNotOpen(FileOperation operation) const {
    ThrowIoError(operation, path_, kNotOpen);
}

std::uint64_t WordListFile::RecordCount() const {
    if (fd_ < 0) {
        FailNotOpen(FileOperation::Size);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ThrowIoError(FileOperation::Size, path_, errno);
    }
    return static_cast<std::uint64_t>(st.st_size) / kWordRecordSize;
}

void WordListFile::Seek(std::uint64_t record) {
    if (fd_ < 0) {
        FailNotOpen(FileOperation::SeekRecord);
    }
    constexpr auto kLastRecord =
        static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) / kWordRecordSize;
    if (record > kLastRecord) {
        ThrowIoError(FileOperation::SeekRecord, path_, EINVAL);
    }
    if (::lseek(fd_, static_cast<off_t>(record * kWordRecordSize), SEEK_SET) < 0) {
        ThrowIoError(FileOperation::SeekRecord, path_, errno);
    }
}

std::string WordListFile::ReadRecord() {
    if (fd_ < 0) {
        FailNotOpen(FileOperation::ReadRecord);
    }
    std::array<unsigned char, kWordRecordSize> record{};
    std::size_t got = 0;
    while (got < record.size()) {
        const ssize_t n = ReadRetrying(fd_, record.data() + got, record.size() - got);
        if (n < 0) {
            ThrowIoError(FileOperation::ReadRecord, path_, errno);
        }
        if (n == 0) {
            ThrowIoError(FileOperation::ReadRecord, path_, kPastEnd);
        }
        got += static_cast<std::size_t>(n);
    }
    const std::size_t length = std::min<std::size_t>(record[0], kWordRecordMaxLength);
    return std::string(reinterpret_cast<const char*>(record.data()) + 1, length);
}

void WordListFile::WriteRecord(std::string_view word) {
    if (fd_ < 0) {
        FailNotOpen(FileOperation::WriteRecord);
    }
    word = word.substr(0, kWordRecordMaxLength);
    std::array<char, kWordRecordSize> record{};
    record[0] = static_cast<char>(word.size());
    word.copy(record.data() + 1, word.size());
    if (const int err = WriteAll(fd_, std::string_view(record.data(), record.size()))) {
        ThrowIoError(FileOperation::WriteRecord, path_, err);
    }
}
