/*
 * Turns a file into wrapped lines through a sliding buffer. Next pulls one character at a time
 * from Decode and hands it to Take, which builds a word; EndWord fits the word into the current
 * line, and full lines queue in ready_ until Next gives them out. The sum buffer_offset_ + begin_
 * is the file position of the next unread byte, and line beginnings are taken from it. The
 * constructor looks at the start of the file first, then rewinds with Seek.
 */
#include "core/owntext.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/plaintext.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char32_t kBroken = 0xFFFD;  // a byte that starts no character: never typeable

}  // namespace

OwnTextReader::OwnTextReader(std::string path, KeyboardLayout layout, std::size_t width,
                             std::size_t buffer_size)
    : path_(std::move(path)), layout_(layout), width_(std::max<std::size_t>(width, 1)) {
    fd_ = OpenRegularFile(path_, OperationText(FileOperation::Open));
    // Asks the open descriptor, not the path, so the stamp belongs to the very file being read.
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) {
        ThrowIoError(FileOperation::Size, path_, errno);
    }
    stamp_ = {static_cast<std::uint64_t>(st.st_size),
              static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    // At least 4 bytes, the longest UTF-8 character. Asking Ensure for more than the buffer holds
    // would end in a read of zero bytes, which it takes for the end of the file.
    buffer_.resize(std::max<std::size_t>(buffer_size, 4));
    // The prefix that decides: as much of the file as the buffer takes.
    while (end_ < buffer_.size() && !eof_) {
        Ensure(end_ + 1);
    }
    const std::string_view prefix(buffer_.data(), end_);
    bom_ = prefix.starts_with(kByteOrderMark);
    if (bom_) {
        encoding_ = TextEncoding::Utf8;
    }
    binary_ = prefix.find('\0') != std::string_view::npos;
    // Must follow the setting of bom_, which Seek needs to step over the mark.
    Seek(0);
}

// Drops the unfinished word, the line and the queue along with the buffer, so nothing from the old
// place leaks into the new one. An encoding already decided stays.
void OwnTextReader::Seek(std::uint64_t offset) {
    if (offset == 0 && bom_) {
        offset = kByteOrderMark.size();
    }
    if (::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        ThrowIoError(FileOperation::Read, path_, errno);
    }
    buffer_offset_ = offset;
    begin_ = end_ = 0;
    eof_ = false;
    word_.clear();
    word_foreign_ = false;
    blank_source_line_ = false;
    line_.clear();
    ready_.clear();
}

bool OwnTextReader::Ensure(std::size_t n) {
    while (end_ - begin_ < n && !eof_) {
        // Moves the unread bytes to the front only when the buffer is used up. With 8 bytes,
        // offset 100 and begin_ 6, two bytes move, the offset becomes 106 and begin_ 0: the
        // position stays 106.
        if (end_ == buffer_.size()) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            buffer_offset_ += begin_;
            end_ -= begin_;
            begin_ = 0;
        }
        if (before_read_) {
            before_read_();
        }
        const ssize_t got = ReadRetrying(fd_.Get(), buffer_.data() + end_, buffer_.size() - end_);
        if (got < 0) {
            ThrowIoError(FileOperation::Read, path_, errno);
        }
        if (got == 0) {
            eof_ = true;
        }
        end_ += static_cast<std::size_t>(got);
    }
    return end_ > begin_;
}

// Leaves begin_ alone; the caller steps over `length` bytes. A broken sequence still yields a
// character of at least one byte, so reading always advances.
bool OwnTextReader::Decode(char32_t& code_point, std::size_t& length) {
    if (!Ensure(1)) {
        return false;
    }
    const auto first = static_cast<std::uint8_t>(buffer_[begin_]);
    length = 1;
    if (first < 0x80) {
        code_point = first;
        return true;
    }
    if (!encoding_) {
        // The first byte that is not ASCII: it and those after it decide.
        Ensure(buffer_.size());
        encoding_ = DecideTextEncoding(std::string_view(buffer_.data() + begin_, end_ - begin_),
                                       eof_ ? PrefixEnd::EndOfFile : PrefixEnd::Cut);
    }
    if (encoding_ == TextEncoding::Cp1251) {
        code_point = cp1251::ToUnicode(first).value_or(kBroken);
        return true;
    }
    const Utf8Lead lead = Utf8LeadOf(first);
    code_point = kBroken;
    if (lead.need < 0) {
        return true;
    }
    Ensure(static_cast<std::size_t>(lead.need) + 1);
    char32_t cp = lead.bits;
    for (int k = 1; k <= lead.need; ++k) {
        if (begin_ + k >= end_) {
            length = static_cast<std::size_t>(k);  // cut off by the end of the file
            return true;
        }
        const auto c = static_cast<std::uint8_t>(buffer_[begin_ + k]);
        // UTF-8 narrows the second byte after some leads, such as A0..BF after E0, to shut out
        // overlong forms.
        const int lo = k == 1 ? lead.lo : 0x80;
        const int hi = k == 1 ? lead.hi : 0xBF;
        if (c < lo || c > hi) {
            // The byte that did not fit is left to start the next character: D0 41 gives one
            // broken character, then "A".
            length = static_cast<std::size_t>(k);  // the bytes so far are one broken character
            return true;
        }
        // Each further byte adds six bits: D0 AF goes from 0x10 to 0x42F, "Я".
        cp = (cp << 6) | (c & 0x3F);
    }
    code_point = cp;
    length = static_cast<std::size_t>(lead.need) + 1;
    return true;
}

std::optional<OwnTextLine> OwnTextReader::Next(std::uint64_t give_up_after) {
    gave_up_ = false;
    const std::uint64_t from = buffer_offset_ + begin_;
    while (ready_.empty()) {
        // Counted from where this call began. The word and line so far are kept, so another call
        // goes on from here with a fresh allowance.
        if (give_up_after != 0 && buffer_offset_ + begin_ - from >= give_up_after) {
            gave_up_ = true;
            return std::nullopt;
        }
        char32_t cp = 0;
        std::size_t length = 0;
        if (!Decode(cp, length)) {
            // The last word may push out a full line and then be left as a line itself; the second
            // waits in ready_ for the next call.
            EndWord();
            EndParagraph();
            break;
        }
        const std::uint64_t at = buffer_offset_ + begin_;
        begin_ += length;
        Take(cp, at);
    }
    if (ready_.empty()) {
        return std::nullopt;
    }
    OwnTextLine line = std::move(ready_.front());
    ready_.pop_front();
    return line;
}

void OwnTextReader::Take(char32_t code_point, std::uint64_t at) {
    if (code_point == U'\n') {
        EndWord();
        if (blank_source_line_) {
            EndParagraph();
        }
        blank_source_line_ = true;
        return;
    }
    if (code_point == U'\r') {
        // Returns before the flag below is cleared, so an empty line ending in CR LF still counts
        // as blank.
        return;
    }
    const PlainChar plain = MakePlain(code_point, layout_);
    switch (plain.kind) {
        case PlainKind::Space:
            EndWord();
            return;
        case PlainKind::Text:
            AddToWord(plain.text, at);
            break;
        case PlainKind::Foreign:
            word_foreign_ = true;
            break;
        case PlainKind::Dropped:
            break;
    }
    blank_source_line_ = false;
}

void OwnTextReader::AddToWord(std::string_view text, std::uint64_t at) {
    // A word longer than a line goes in pieces; a text of several characters stays whole.
    if (word_.size() + text.size() > width_) {
        // With width 10, a run of 25 letters becomes pieces of 10, 10 and 5, and the last can
        // still share its line with a word of up to 4.
        EndWord();
    }
    if (word_.empty()) {
        word_begin_ = at;
    }
    // The cut keeps a word within width_ even when one character's replacement text is longer than
    // that.
    word_.append(text.substr(0, width_));
}

// Does nothing for an empty word, so repeated spaces collapse. At width 10, "one two" takes "of"
// (7 + 1 + 2) but not "cat", which starts the next line.
void OwnTextReader::EndWord() {
    if (!word_.empty() && !word_foreign_) {
        if (line_.empty()) {
            line_ = word_;
            line_begin_ = word_begin_;
        } else if (line_.size() + 1 + word_.size() <= width_) {
            line_ += ' ';
            line_ += word_;
        } else {
            ready_.push_back({std::exchange(line_, word_), line_begin_});
            line_begin_ = word_begin_;
        }
    }
    word_.clear();
    word_foreign_ = false;
}

// Callers run EndWord first; otherwise the paragraph's last word would slip into the next line.
void OwnTextReader::EndParagraph() {
    if (!line_.empty()) {
        ready_.push_back({std::exchange(line_, {}), line_begin_});
    }
}
