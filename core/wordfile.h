#pragma once
// A word-list file: 31-byte records back to back, no header, one word or syllable each (a
// length byte, 0 to 30, then up to 30 Windows-1251 characters). The file is read a record at a
// time and never held in memory; the record count is taken from the file's size whenever it is
// asked for. Opening for practice is read-only; creating and writing are for building a word
// base. Every failure throws IoError.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ioerror.h"
#include "core/posixfile.h"

inline constexpr std::size_t kWordRecordSize = 31;
inline constexpr std::size_t kWordRecordMaxLength = 30;

// `word` as one record: the count of its first 30 characters, those characters, and zeros.
std::array<char, kWordRecordSize> WordRecord(std::string_view word);

class WordListFile {
  public:
    // Names `path` and opens that existing regular file for reading, at record 0. Closes
    // whatever was open first; on failure the file stays closed.
    void OpenForReading(std::string path);
    // Closes whatever was open and names `path` without opening it.
    void Assign(std::string path);
    // Creates the named file, or empties an existing one, for reading and writing, at record 0.
    void Create();
    // Closes the file; the name stays. Closing a file that is not open does nothing.
    void Close();

    bool IsOpen() const { return static_cast<bool>(fd_); }
    const std::string& Path() const { return path_; }

    // The whole number of records in the file as it stands now: its size divided by 31.
    std::uint64_t RecordCount() const;
    // Puts the position at record `record` (byte 31 * record).
    void Seek(std::uint64_t record);
    // Reads the record at the position and moves on by one. A length byte above 30 counts as
    // 30. A read of fewer than 31 bytes fails.
    std::string ReadRecord();
    // Writes `word` as one record at the position and moves on by one: its first 30
    // characters, the unused bytes of the record zero.
    void WriteRecord(std::string_view word);

  private:
    void CloseQuietly();
    // Throws IoError with `operation` unless the file is open.
    void RequireOpen(FileOperation operation) const;

    std::string path_;
    Fd fd_;
    bool writable_ = false;
};
