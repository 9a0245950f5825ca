#pragma once
// Reads a plain-text file line by line as Windows-1251 text, however long its lines are: the
// file goes through one fixed buffer, and a line keeps only its first 255 characters while the
// rest is counted and skipped, or is handed out in pieces of at most 255 characters split at a
// space (LongLines::Split). A text in UTF-8 is converted on the way. Read failures throw IoError.
//
// Lines: a line ends at a line feed; carriage returns are dropped wherever they stand, and the
// character 26 (Ctrl+Z) ends the text. A file that ends with a line feed has no empty last line.
//
// Encoding: the first buffer of the file (64 KiB, or the whole file when it is shorter) decides.
// The text is UTF-8 when it starts with the UTF-8 byte-order mark, or when that prefix is valid
// UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) holding at least one
// multi-byte sequence; a sequence cut off by the end of the prefix counts as valid when the file
// goes on after the prefix. Everything else is Windows-1251, taken byte for byte. In a UTF-8
// text each character that Windows-1251 lacks, and each byte of a broken sequence, becomes one
// space; the byte-order mark is not part of the text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/wordtext.h"

enum class TextEncoding { Cp1251, Utf8 };
// Whether a prefix handed to DetectEncoding is the whole file or the file goes on after it.
enum class PrefixEnd { EndOfFile, Cut };

inline constexpr std::size_t kDetectionPrefix = 64 * 1024;

// What a UTF-8 lead byte starts: how many continuation bytes follow, the bits it carries and
// the range allowed for the first continuation byte (which rules out overlong forms, surrogates
// and code points above U+10FFFF). `need` is -1 for a byte that starts nothing.
struct Utf8Lead {
    int need = -1;
    char32_t bits = 0;
    int lo = 0x80;
    int hi = 0xBF;
};

Utf8Lead Utf8LeadOf(std::uint8_t b);

TextEncoding DetectEncoding(std::string_view prefix, PrefixEnd end);

// The encoding of a user's own text, decided on `window`: the text's bytes from its first byte
// that is not ASCII on (up to 64 KiB of them), since ASCII reads the same in both encodings and a
// long English preface says nothing. UTF-8 when the window's multi-byte sequences that are
// valid UTF-8 are at least four times as many as its bytes that start none or break off, so that
// a stray byte or two inside a UTF-8 text are errors in it, not proof of Windows-1251. A sequence
// cut by the window's end counts as valid when the text goes on after it.
TextEncoding DecideTextEncoding(std::string_view window, PrefixEnd end);

// Whether a reader decides the encoding from the text or is told that it is Windows-1251.
enum class EncodingChoice { Detect, Cp1251 };

// What becomes of the characters of a line after its first 255.
enum class LongLines {
    Cut,    // skipped
    Split,  // read as further pieces, each ending at the last space that fits in 255
            // characters; a run of more than 255 characters without a space is cut after 255
            // and goes on in the next piece
};

struct TextLine {
    std::string_view text;   // the first 255 characters, Windows-1251, or one piece of the line
    std::uint64_t length;    // bytes of the whole line in the file, without CR and LF; of a
                             // piece, the bytes read for it
    bool continues = false;  // a piece that the next one carries on
};

class TextLineReader {
  public:
    // Reads the open file `fd` from its current position; `fd` stays the caller's to close.
    // `path` only names the file in errors. `buffer_size` is also the length of the prefix
    // that decides the encoding.
    TextLineReader(int fd, std::string path, std::size_t buffer_size = kDetectionPrefix,
                   EncodingChoice choice = EncodingChoice::Detect,
                   LongLines long_lines = LongLines::Cut);

    TextEncoding Encoding() const { return encoding_; }

    // Called before each read of the file that a line needs beyond the buffer it began in, so
    // that the caller gets a turn at every buffer however long a line runs.
    void SetBeforeRead(std::function<void()> before_read) { before_read_ = std::move(before_read); }

    // True when no line is left: the file is read to its end or stands at a Ctrl+Z.
    bool AtEnd();
    // Reads the next line; its text stays valid until the next call of AtEnd or ReadLine.
    TextLine ReadLine();
    // Bytes of the file consumed so far.
    std::uint64_t Position() const { return consumed_; }

  private:
    bool Fill();  // false at the end of the file
    void FindEndOfText();
    // Appends bytes without carriage returns to the line, as far as it has room; gives how
    // many of them it took (all of them unless the line is split at its limit).
    std::size_t Append(std::string_view bytes);
    // The full line as a piece; what follows its last space waits for the next piece.
    TextLine SplitPiece(std::uint64_t length);
    void Emit(char c);
    void EmitCodePoint(char32_t cp);
    void FlushBroken();
    void Utf8Byte(std::uint8_t b);

    int fd_;
    std::string path_;
    std::function<void()> before_read_;
    std::string buffer_;
    char line_[kShortStrMax];  // a line that had to be put together
    std::size_t line_length_ = 0;
    const bool split_;
    char carried_[kShortStrMax];  // the start of the next piece of a split line
    std::size_t carried_length_ = 0;
    bool mid_line_ = false;  // the last piece handed out was not the end of its line
    std::size_t begin_ = 0;  // unread bytes of the buffer: [begin_, end_)
    std::size_t end_ = 0;
    std::size_t end_of_text_ = 0;  // the first Ctrl+Z among the unread bytes, or end_
    bool eof_ = false;             // the file has no more bytes
    bool stopped_ = false;         // a Ctrl+Z was met
    std::uint64_t consumed_ = 0;
    TextEncoding encoding_ = TextEncoding::Cp1251;
    // A UTF-8 sequence begun but not finished.
    char32_t pending_cp_ = 0;
    int pending_need_ = 0;
    int pending_len_ = 0;             // bytes of it read so far
    std::uint8_t pending_lo_ = 0x80;  // the range of its second byte
    std::uint8_t pending_hi_ = 0xBF;
};
