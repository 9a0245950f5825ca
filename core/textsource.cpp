/*
 * Turns the bytes of an open file into lines of Windows-1251 text and decides whether a text is
 * UTF-8. The constructor settles the encoding on the first buffer; after that the caller
 * alternates AtEnd and ReadLine. ReadLine hands out a simple line straight from the buffer, and
 * puts others together in line_ through Append, which decodes UTF-8 where needed. Fill, the buffer
 * offsets and the pending sequence are shared state, so a line or a character may run across two
 * reads.
 */
#include "core/textsource.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/posixfile.h"
#include "core/wordtext.h"

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = 26;
constexpr char kSpace = ' ';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Windows-1251 bytes of U+0400 to U+045F, the Cyrillic block that Russian text uses; 0 where
// the code page has no such letter.
const std::array<std::uint8_t, 0x60>& CyrillicBytes() {
    static const std::array<std::uint8_t, 0x60> table = [] {
        std::array<std::uint8_t, 0x60> t{};
        for (char32_t cp = 0x400; cp < 0x460; ++cp) {
            t[cp - 0x400] = cp1251::FromUnicode(cp).value_or(0);
        }
        return t;
    }();
    return table;
}

}  // namespace

// C0 and C1 could only start overlong forms, and F5 and above exceed U+10FFFF, so they start
// nothing. The narrowed second byte does the rest: E0 needs A0 or more to reach U+0800, and ED
// stops at 9F, just below the surrogates at U+D800.
Utf8Lead Utf8LeadOf(std::uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) {
        return {1, static_cast<char32_t>(b & 0x1F)};
    }
    if (b >= 0xE0 && b <= 0xEF) {
        return {2, static_cast<char32_t>(b & 0x0F), b == 0xE0 ? 0xA0 : 0x80,
                b == 0xED ? 0x9F : 0xBF};
    }
    if (b >= 0xF0 && b <= 0xF4) {
        return {3, static_cast<char32_t>(b & 0x07), b == 0xF0 ? 0x90 : 0x80,
                b == 0xF4 ? 0x8F : 0xBF};
    }
    return {};
}

namespace {

// What starts at a byte that is not ASCII: a valid UTF-8 sequence of `length` bytes, a broken one
// (its lead alone counts), or one cut off by the end of the text.
struct Sequence {
    enum class Kind { Valid, Broken, Cut } kind;
    std::size_t length;
};

// Expects a byte of 0x80 or above at `i`; an ASCII byte would come back as Broken. Cut is given
// only when the bytes that are there fit: E2 82 at the end is Cut, E2 20 is Broken.
Sequence SequenceAt(std::string_view text, std::size_t i) {
    const Utf8Lead lead = Utf8LeadOf(static_cast<std::uint8_t>(text[i]));
    if (lead.need < 0) {
        return {Sequence::Kind::Broken, 1};
    }
    for (int k = 1; k <= lead.need; ++k) {
        if (i + k >= text.size()) {
            return {Sequence::Kind::Cut, text.size() - i};
        }
        const auto c = static_cast<std::uint8_t>(text[i + k]);
        const int lo = k == 1 ? lead.lo : 0x80;
        const int hi = k == 1 ? lead.hi : 0xBF;
        if (c < lo || c > hi) {
            return {Sequence::Kind::Broken, 1};
        }
    }
    return {Sequence::Kind::Valid, static_cast<std::size_t>(lead.need) + 1};
}

}  // namespace

// One broken sequence is enough for Windows-1251. Pure ASCII also ends there, which changes no
// character and lets ReadLine use its short way.
TextEncoding DetectEncoding(std::string_view prefix, PrefixEnd end) {
    if (prefix.starts_with(kByteOrderMark)) {
        return TextEncoding::Utf8;
    }
    bool multi_byte = false;
    std::size_t i = 0;
    while (i < prefix.size()) {
        if (static_cast<std::uint8_t>(prefix[i]) < 0x80) {
            ++i;
            continue;
        }
        const Sequence sequence = SequenceAt(prefix, i);
        switch (sequence.kind) {
            case Sequence::Kind::Broken:
                return TextEncoding::Cp1251;
            case Sequence::Kind::Cut:
                // Valid so far, and valid as a whole only when the file goes on.
                return end == PrefixEnd::Cut ? TextEncoding::Utf8 : TextEncoding::Cp1251;
            case Sequence::Kind::Valid:
                multi_byte = true;
                i += sequence.length;
                break;
        }
    }
    return multi_byte ? TextEncoding::Utf8 : TextEncoding::Cp1251;
}

TextEncoding DecideTextEncoding(std::string_view window, PrefixEnd end) {
    std::size_t valid = 0;
    std::size_t broken = 0;
    std::size_t i = 0;
    while (i < window.size()) {
        if (static_cast<std::uint8_t>(window[i]) < 0x80) {
            ++i;
            continue;
        }
        const Sequence sequence = SequenceAt(window, i);
        if (sequence.kind == Sequence::Kind::Valid ||
            (sequence.kind == Sequence::Kind::Cut && end == PrefixEnd::Cut)) {
            ++valid;
            i += sequence.length;
        } else {
            // Only the lead is broken: what follows it is looked at on its own.
            ++broken;
            ++i;
        }
    }
    // Four valid sequences outweigh one broken byte, three do not. The first test is needed for a
    // window without multi-byte sequences, where 0 >= 0 would hold.
    return valid > 0 && valid >= 4 * broken ? TextEncoding::Utf8 : TextEncoding::Cp1251;
}

TextLineReader::TextLineReader(int fd, std::string path, std::size_t buffer_size,
                               EncodingChoice choice, LongLines long_lines)
    : fd_(fd), path_(std::move(path)), split_(long_lines == LongLines::Split) {
    // Four bytes hold the longest UTF-8 sequence, and the byte-order mark of three fits as well.
    buffer_.resize(std::max<std::size_t>(buffer_size, 4));
    // Nothing is read in this case: encoding_ keeps its initial Windows-1251, and the first read
    // is left to AtEnd or ReadLine.
    if (choice == EncodingChoice::Cp1251) {
        return;
    }
    // The first fill takes the whole prefix, so that a slow pipe does not decide on a few bytes.
    while (end_ < buffer_.size() && Fill()) {
    }
    const std::string_view prefix(buffer_.data(), end_);
    encoding_ = DetectEncoding(prefix, eof_ ? PrefixEnd::EndOfFile : PrefixEnd::Cut);
    if (encoding_ == TextEncoding::Utf8 && prefix.starts_with(kByteOrderMark)) {
        begin_ = kByteOrderMark.size();
        consumed_ = kByteOrderMark.size();
    }
}

// Appends to the unread bytes, moving them to the front first when the buffer is full.
bool TextLineReader::Fill() {
    if (eof_) {
        return false;
    }
    if (end_ == buffer_.size()) {
        // The buffer is full of unread bytes, so there is no room to read into and still something
        // to take.
        if (begin_ == 0) {
            return true;
        }
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        // end_of_text_ is an offset into the buffer and is stale after the move, even if the read
        // below brings nothing.
        FindEndOfText();
    }
    const ssize_t n = ReadRetrying(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
        ThrowIoError(FileOperation::Read, path_, errno);
    }
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<std::size_t>(n);
    FindEndOfText();
    return true;
}

void TextLineReader::FindEndOfText() {
    const void* sub = std::memchr(buffer_.data() + begin_, kEndOfText, end_ - begin_);
    end_of_text_ = sub != nullptr
                       ? static_cast<std::size_t>(static_cast<const char*>(sub) - buffer_.data())
                       : end_;
}

bool TextLineReader::AtEnd() {
    // The rest of a split line is still owed, even if only carried_ holds it and the buffer is
    // empty, so this test comes before the others.
    if (mid_line_) {
        return false;
    }
    if (stopped_) {
        return true;
    }
    if (begin_ == end_ && !Fill()) {
        return true;
    }
    // The character 26 is left unread, so Position does not count it.
    if (buffer_[begin_] == kEndOfText) {
        stopped_ = true;
        return true;
    }
    return false;
}

void TextLineReader::Emit(char c) {
    if (line_length_ < kShortStrMax) {
        line_[line_length_++] = c;
    }
}

void TextLineReader::EmitCodePoint(char32_t cp) {
    // ASCII goes out first, so that 0 can mean "not in the code page" below; a NUL in the text
    // stays a NUL.
    if (cp < 0x80) {
        Emit(static_cast<char>(cp));
        return;
    }
    const std::uint8_t byte = cp >= 0x400 && cp < 0x460 ? CyrillicBytes()[cp - 0x400]
                                                        : cp1251::FromUnicode(cp).value_or(0);
    Emit(byte != 0 ? static_cast<char>(byte) : kSpace);
}

// Gives one space for each byte read of the unfinished sequence: E2 82 before an "A" becomes two
// spaces, then the "A". Does nothing when no sequence is open.
void TextLineReader::FlushBroken() {
    for (; pending_len_ > 0; --pending_len_) {
        Emit(kSpace);
    }
    pending_need_ = 0;
    pending_cp_ = 0;
}

// Takes one byte at a time and keeps the open sequence in the pending_ members, so it may go on in
// the next buffer. D0 leaves the bits 0x10; 9F then makes (0x10 << 6) | 0x1F = U+041F. A byte that
// does not fit closes the sequence and is then looked at as a start of its own.
void TextLineReader::Utf8Byte(std::uint8_t b) {
    if (pending_need_ > 0) {
        const std::uint8_t lo = pending_len_ == 1 ? pending_lo_ : 0x80;
        const std::uint8_t hi = pending_len_ == 1 ? pending_hi_ : 0xBF;
        if (b >= lo && b <= hi) {
            pending_cp_ = (pending_cp_ << 6) | (b & 0x3F);
            ++pending_len_;
            if (--pending_need_ == 0) {
                // Cleared before the character goes out, or a later FlushBroken would add spaces
                // for a sequence that was complete.
                pending_len_ = 0;
                EmitCodePoint(std::exchange(pending_cp_, 0));
            }
            return;
        }
        FlushBroken();
    }
    if (b < 0x80) {
        Emit(static_cast<char>(b));
        return;
    }
    const Utf8Lead lead = Utf8LeadOf(b);
    if (lead.need < 0) {
        Emit(kSpace);
        return;
    }
    pending_need_ = lead.need;
    pending_cp_ = lead.bits;
    pending_len_ = 1;
    pending_lo_ = lead.lo;
    pending_hi_ = lead.hi;
}

std::size_t TextLineReader::Append(std::string_view bytes) {
    if (encoding_ == TextEncoding::Cp1251) {
        const std::size_t n = std::min(bytes.size(), kShortStrMax - line_length_);
        std::memcpy(line_ + line_length_, bytes.data(), n);
        line_length_ += n;
        // With 300 bytes for an empty line, 255 are stored either way; a cut line reports 300
        // taken, a split one 255, which tells ReadLine to end the piece.
        return split_ ? n : bytes.size();
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Tested only while a byte is left to place, so a line of exactly 255 characters is not
        // split.
        if (line_length_ == kShortStrMax) {
            if (split_) {
                return i;  // a sequence begun goes on in the next piece
            }
            FlushBroken();  // the line is full: a sequence begun goes with the rest
            return n;
        }
        if (pending_need_ == 0) {
            // The usual characters whole: ASCII, and two-byte letters of the Cyrillic block.
            if (b[i] < 0x80) {
                line_[line_length_++] = static_cast<char>(b[i]);
                ++i;
                continue;
            }
            // A pair divided between two calls fails the length test and goes through Utf8Byte,
            // which can wait for its second half.
            if ((b[i] == 0xD0 || b[i] == 0xD1) && i + 1 < n && (b[i + 1] & 0xC0) == 0x80) {
                EmitCodePoint((static_cast<char32_t>(b[i] & 0x1F) << 6) | (b[i + 1] & 0x3F));
                i += 2;
                continue;
            }
        }
        Utf8Byte(b[i]);
        ++i;
    }
    return n;
}

TextLine TextLineReader::SplitPiece(std::uint64_t length) {
    const std::string_view full(line_, line_length_);
    const std::size_t space = full.find_last_of(" \t");
    std::size_t piece = full.size();
    // The space itself goes to neither piece: with the last one at index 250 of 255 characters,
    // the piece has 250 and 4 are carried. They are copied aside because the next ReadLine writes
    // line_ anew. Without a space the whole 255 go out and nothing is carried.
    if (space != std::string_view::npos) {
        piece = space;
        carried_length_ = full.size() - space - 1;
        std::memcpy(carried_, line_ + space + 1, carried_length_);
    }
    mid_line_ = true;
    return {full.substr(0, piece), length, true};
}

TextLine TextLineReader::ReadLine() {
    // The usual line: Windows-1251, whole in the buffer, no carriage return but the one before
    // its line feed. It is handed out where it lies.
    if (encoding_ == TextEncoding::Cp1251 && begin_ < end_ && !mid_line_) {
        const char* s = buffer_.data() + begin_;
        const auto* lf = static_cast<const char*>(std::memchr(s, kLineFeed, end_ - begin_));
        if (lf != nullptr && end_of_text_ > begin_ + static_cast<std::size_t>(lf - s)) {
            std::string_view bytes(s, static_cast<std::size_t>(lf - s));
            if (!bytes.empty() && bytes.back() == kCarriageReturn) {
                bytes.remove_suffix(1);
            }
            // A carriage return inside the line has to be dropped, and a line too long for one
            // piece has to be split; both need the copy in line_.
            if (bytes.find(kCarriageReturn) == std::string_view::npos &&
                (!split_ || bytes.size() <= kShortStrMax)) {
                const std::size_t used = static_cast<std::size_t>(lf - s) + 1;
                begin_ += used;
                consumed_ += used;
                return {bytes.substr(0, kShortStrMax), bytes.size()};
            }
        }
    }

    line_length_ = carried_length_;
    std::memcpy(line_, carried_, carried_length_);
    carried_length_ = 0;
    mid_line_ = false;
    std::uint64_t length = 0;
    for (;;) {
        if (begin_ == end_) {
            if (before_read_ && !eof_) {
                before_read_();
            }
            if (!Fill()) {
                break;
            }
        }
        const char* s = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const auto* lf = static_cast<const char*>(std::memchr(s, kLineFeed, available));
        std::size_t segment = lf != nullptr ? static_cast<std::size_t>(lf - s) : available;
        // end_of_text_ equals end_ when there is no character 26, so the test then fails; one that
        // lies after the line feed belongs to a later line.
        const bool stops = end_of_text_ < begin_ + segment;
        if (stops) {
            segment = end_of_text_ - begin_;
        }
        const std::string_view bytes(s, segment);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t cr = std::min(bytes.find(kCarriageReturn, at), bytes.size());
            const std::size_t taken = Append(bytes.substr(at, cr - at));
            // Carried characters were counted with the piece before. A line of 300 bytes whose
            // last space within the first 255 is at index 250 gives lengths 255 and 45, though the
            // second text has 49 characters.
            length += taken;
            if (taken < cr - at) {  // the piece is full; the line goes on where it stopped
                // Moves only past what was taken, so the next call goes on at the first byte that
                // found no room.
                begin_ += at + taken;
                consumed_ += at + taken;
                return SplitPiece(length);
            }
            if (cr < bytes.size()) {
                FlushBroken();  // a carriage return is no part of the text, but ends a sequence
            }
            at = cr + 1;
        }
        stopped_ = stops;

        begin_ += segment;
        consumed_ += segment;
        if (stopped_) {
            break;
        }
        if (lf != nullptr) {
            ++begin_;
            ++consumed_;
            break;
        }
    }
    // The line feed, the character 26 and the end of the file do not pass through Append, so a
    // sequence they break off is closed here.
    FlushBroken();
    return {std::string_view(line_, line_length_), length};
}
