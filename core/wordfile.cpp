/*
 * Keeps a word list as fixed 31-byte records behind one descriptor, whose file offset is the only
 * position there is: Seek sets it, and ReadRecord and WriteRecord carry on from it. A path has to
 * be named through Assign before Create can use it, while OpenForReading names and opens in one
 * step. Operations on records first check that the file is open, and their failures leave as
 * IoError carrying the path.
 */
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

std::array<char, kWordRecordSize> WordRecord(std::string_view word) {
    // The cut keeps the copy within bytes 1 to 30. A 3-letter word gives the byte 3, its letters
    // and 27 zeros, which come from the zeroed array.
    word = word.substr(0, kWordRecordMaxLength);
    std::array<char, kWordRecordSize> record{};
    record[0] = static_cast<char>(word.size());
    word.copy(record.data() + 1, word.size());
    return record;
}

void WordListFile::OpenForReading(std::string path) {
    Assign(std::move(path));
    fd_ = OpenRegularFile(path_, OperationText(FileOperation::Open));
}

void WordListFile::Assign(std::string path) {
    CloseQuietly();
    path_ = std::move(path);
}

void WordListFile::CloseQuietly() {
    fd_ = Fd();
    writable_ = false;
}

void WordListFile::Create() {
    CloseQuietly();
    // O_TRUNC empties an existing file at once, before the check below. The descriptor stays local
    // until that check passes, so a throw leaves this object closed.
    Fd fd(OpenRetrying(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) {
        ThrowIoError(FileOperation::Create, path_, errno);
    }
    // A directory, a pipe or a device has no records.
    RequireRegularFile(fd.Get(), path_, OperationText(FileOperation::Create));
    fd_ = std::move(fd);
    writable_ = true;
}

void WordListFile::Close() {
    // The flag is cleared before closing, so even when the error is thrown a second Close() has
    // nothing left to report.
    const bool was_writable = std::exchange(writable_, false);
    // A written file may report a lost write only here; a file that was only read has
    // nothing to lose.
    if (const int err = fd_ ? fd_.Close() : 0; err != 0 && was_writable) {
        ThrowIoError(FileOperation::Close, path_, err);
    }
}

void WordListFile::RequireOpen(FileOperation operation) const {
    if (!fd_) {
        ThrowIoError(operation, path_, kNotOpen);
    }
}

std::uint64_t WordListFile::RecordCount() const {
    RequireOpen(FileOperation::Size);
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) {
        ThrowIoError(FileOperation::Size, path_, errno);
    }
    // Integer division drops an incomplete last record: 100 bytes count as 3 records, and the last
    // 7 are ignored.
    return static_cast<std::uint64_t>(st.st_size) / kWordRecordSize;
}

void WordListFile::Seek(std::uint64_t record) {
    RequireOpen(FileOperation::SeekRecord);
    constexpr auto kLastRecord =
        static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) / kWordRecordSize;
    // Checked before multiplying, so that record * 31 still fits off_t. A position past the end of
    // the file is accepted here and shows up only when reading.
    if (record > kLastRecord) {
        ThrowIoError(FileOperation::SeekRecord, path_, EINVAL);
    }
    if (::lseek(fd_.Get(), static_cast<off_t>(record * kWordRecordSize), SEEK_SET) < 0) {
        ThrowIoError(FileOperation::SeekRecord, path_, errno);
    }
}

std::string WordListFile::ReadRecord() {
    RequireOpen(FileOperation::ReadRecord);
    std::array<unsigned char, kWordRecordSize> record{};
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so the rest is requested until the record is
    // full.
    while (got < record.size()) {
        const ssize_t n = ReadRetrying(fd_.Get(), record.data() + got, record.size() - got);
        if (n < 0) {
            ThrowIoError(FileOperation::ReadRecord, path_, errno);
        }
        // End of file, perhaps in mid-record. The offset has then already passed the partial
        // bytes, so Seek is needed before another read.
        if (n == 0) {
            ThrowIoError(FileOperation::ReadRecord, path_, kPastEnd);
        }
        got += static_cast<std::size_t>(n);
    }
    // The buffer is unsigned so that a length byte of 200 reads as 200 and is cut to 30, not taken
    // as a negative number.
    const std::size_t length = std::min<std::size_t>(record[0], kWordRecordMaxLength);
    return std::string(reinterpret_cast<const char*>(record.data()) + 1, length);
}

void WordListFile::WriteRecord(std::string_view word) {
    RequireOpen(FileOperation::WriteRecord);
    const auto record = WordRecord(word);
    if (const int err = WriteAll(fd_.Get(), std::string_view(record.data(), record.size()))) {
        ThrowIoError(FileOperation::WriteRecord, path_, err);
    }
}
