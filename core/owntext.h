#pragma once
// A user's own text (a book, an article) as practice lines, read from the file a buffer at a
// time and never whole, so that any size opens at once and costs the same memory. The encoding
// is decided on the first bytes that are not ASCII (DecideTextEncoding); each character is made
// plain for the keyboard (core/plaintext.h); the paragraphs are wrapped at word boundaries to
// the width of the practice line. Each line knows the byte of the file where it begins, so that
// reading can go on from there another day. Where that place is kept is left to
// core/owntextplace.h.
//
// Paragraphs: a line of the file holding nothing but spaces ends one; a single line break
// inside a paragraph is a space. Words are runs of characters between spaces; a word of the
// other alphabet is left out, and so is a word that keeps no typeable character. Lines are
// filled greedily with words and single spaces, at most `width` characters each; a word longer
// than that is split into pieces of the width, each on a line of its own.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/keylayout.h"
#include "core/posixfile.h"
#include "core/textsource.h"

// What a kept place remembers of its file to see whether it is still the same text.
struct TextStamp {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;  // the modification time, nanoseconds since the epoch
    friend bool operator==(const TextStamp&, const TextStamp&) = default;
};

struct OwnTextLine {
    std::string text;     // Windows-1251, only characters the keyboard types
    std::uint64_t begin;  // the byte of the file where the line's first character begins
    friend bool operator==(const OwnTextLine&, const OwnTextLine&) = default;
};

// How far the search for a text's first line reads before it gives up: a file with nothing
// typeable for this long is not a text for this keyboard, however long it goes on.
inline constexpr std::uint64_t kOwnTextSearchLimit = 16 * 1024 * 1024;

class OwnTextReader {
  public:
    // Opens the existing regular file `path` (a folder, a pipe or a device is refused) and reads
    // its first `buffer_size` bytes for a byte-order mark and zero bytes. Throws IoError.
    OwnTextReader(std::string path, KeyboardLayout layout, std::size_t width,
                  std::size_t buffer_size = kDetectionPrefix);

    // The encoding, decided at the first byte read that is not ASCII (from there on, as much as
    // the buffer takes) or by a byte-order mark; nothing before.
    std::optional<TextEncoding> Encoding() const { return encoding_; }
    // The file's size and time when it was opened.
    const TextStamp& Stamp() const { return stamp_; }
    // The first bytes hold a zero byte, which no text has.
    bool LooksBinary() const { return binary_; }
    const std::string& Path() const { return path_; }

    // Called before each read of the file, so that the caller can give up on a long search
    // (by throwing).
    void SetBeforeRead(std::function<void()> before_read) { before_read_ = std::move(before_read); }

    // Goes on from `offset`: 0 for the beginning, or the begin of a line given out before.
    // Throws IoError.
    void Seek(std::uint64_t offset);
    // The next line, or nothing at the end of the text. Throws IoError when a read fails; a
    // file that shrinks under the reader ends where it now ends. With `give_up_after`, the search
    // stops with nothing once it has gone through that many bytes of the file without a line,
    // and GaveUp() tells so until the next call.
    std::optional<OwnTextLine> Next(std::uint64_t give_up_after = 0);
    bool GaveUp() const { return gave_up_; }

  private:
    // At least `n` unread bytes in the buffer, unless the file ends first; false when none.
    bool Ensure(std::size_t n);
    // The next character and its length in bytes; false at the end of the file.
    bool Decode(char32_t& code_point, std::size_t& length);
    void Take(char32_t code_point, std::uint64_t at);
    void AddToWord(std::string_view text, std::uint64_t at);
    void EndWord();
    void EndParagraph();

    std::string path_;
    Fd fd_;
    KeyboardLayout layout_;
    std::size_t width_;
    std::function<void()> before_read_;
    std::optional<TextEncoding> encoding_;
    TextStamp stamp_;
    bool binary_ = false;
    bool bom_ = false;
    bool gave_up_ = false;

    std::string buffer_;
    std::uint64_t buffer_offset_ = 0;  // the file's byte at buffer_[0]
    std::size_t begin_ = 0;            // unread bytes: [begin_, end_)
    std::size_t end_ = 0;
    bool eof_ = false;

    std::string word_;
    std::uint64_t word_begin_ = 0;
    bool word_foreign_ = false;
    bool blank_source_line_ = false;  // nothing but spaces since the last line break
    std::string line_;
    std::uint64_t line_begin_ = 0;
    std::deque<OwnTextLine> ready_;  // at most two
};
