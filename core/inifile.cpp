/*
 * Reading and updating INI text both run over a pull stream: a ByteSource hands out bytes,
 * LineScanner cuts them into lines, and ScanSection notes by line number where a section and the
 * wanted keys stand. FindValues takes its answers straight from that scan. WriteUpdated reads the
 * text again from the start and copies it to a ByteSink, replacing and inserting at the noted line
 * numbers, so both passes must see the same bytes and count lines alike. IniText plugs a string in
 * at both ends; IniFile plugs in a descriptor and a temporary file, which takes the place of the
 * settings file only when no step reported an error.
 */
#include "core/inifile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "core/ioerror.h"
#include "core/posixfile.h"
#include "core/wordtext.h"

namespace {

// LF is left out because a scanned line holds none. CR is in, so a CR that is not part of a line
// end is trimmed from names and values too.
constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kLineEnd = "\r\n";
// Creating the temporary file and removing leftovers must use the same tag, or leftovers would not
// be recognised.
constexpr std::string_view kReplacementTag = ".tmp-";  // `.Kalvexo.ini.tmp-XXXXXX`

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // The second search cannot fail, since a non-blank character was found above. For " a b " the
    // positions are 1 and 3, so 3 characters are kept: "a b". The result is a view into `s`.
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    // Passing both ends makes names of different lengths unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return CharToLower(x) == CharToLower(y); });
}

// The trimmed name of a section header line.
std::optional<std::string_view> SectionName(std::string_view content) {
    const std::size_t open = content.find_first_not_of(kBlanks);
    if (open == std::string_view::npos || content[open] != '[') {
        return std::nullopt;
    }
    // The last ']' closes the name, so "[a]b] x" names the section "a]b" and the text after it is
    // ignored.
    const std::size_t close = content.rfind(']');
    if (close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    return Trim(content.substr(open + 1, close - open - 1));
}

// Reads bytes into `data`: how many, 0 at the end.
using ByteSource = std::function<std::size_t(char* data, std::size_t size)>;
// Takes bytes that make up the written text.
using ByteSink = std::function<void(std::string_view bytes)>;

// Splits a stream of bytes into lines, keeping no more of a line than a long line needs.
class LineScanner {
  public:
    explicit LineScanner(ByteSource source)
        : source_(std::move(source)), buffer_(new char[kBuffer]) {}

    // Reads the next line, giving all its bytes (line end included) to `copy` when there is
    // one; false when no line is left.
    bool Next(const ByteSink* copy) {
        // The start of the line is gathered here over as many buffer fills as the line spans, so a
        // line may cross a buffer border.
        raw_.clear();
        std::uint64_t total = 0;
        ended_ = false;
        for (;;) {
            // After a last line without LF the next call comes here again, so a source must be
            // able to answer 0 more than once.
            if (begin_ == end_ && !Fill()) {
                break;
            }
            const char* s = buffer_.get() + begin_;
            const std::size_t available = end_ - begin_;
            const auto* lf = static_cast<const char*>(std::memchr(s, '\n', available));
            const std::size_t segment =
                lf != nullptr ? static_cast<std::size_t>(lf - s) + 1 : available;
            const std::string_view bytes(s, segment);
            // The copy gets the bytes before the cut to kKept below, so a line far longer than
            // that still comes out whole.
            if (copy != nullptr) {
                (*copy)(bytes);
            }
            if (raw_.size() < kKept) {
                raw_.append(bytes.substr(0, kKept - raw_.size()));
            }
            total += segment;
            begin_ += segment;
            if (lf != nullptr) {
                ended_ = true;
                break;
            }
        }
        // A blank line still counts, as its LF makes the total 1. A text that ends in LF yields no
        // extra empty line after it.
        if (total == 0) {
            return false;
        }
        content_ = raw_;
        if (ended_) {
            content_.remove_suffix(1);
            if (!content_.empty() && content_.back() == '\r') {
                content_.remove_suffix(1);
            }
        }
        // The first test catches a line whose kept part was cut, the second one that fits only
        // because its line end is short: 65537 characters and an LF make 65538 bytes, which is
        // kKept, yet the content is one over the limit. 65536 characters and CR LF also make 65538
        // and are not long.
        long_ = total > kKept || content_.size() > kIniMaxLineLength;
        return true;
    }

    // The line without its line end; only for a line that is not long.
    std::string_view Content() const { return content_; }
    bool Long() const { return long_; }
    // Whether the line ends in a line feed.
    bool Ended() const { return ended_; }

  private:
    static constexpr std::size_t kBuffer = 64 * 1024;
    static constexpr std::size_t kKept = kIniMaxLineLength + 2;  // and a CR LF

    // A source that fails also answers 0, so a read error looks like the end of the text here;
    // whoever made the source must check for it.
    bool Fill() {
        begin_ = 0;
        end_ = source_(buffer_.get(), kBuffer);
        return end_ > 0;
    }

    ByteSource source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string raw_;
    // Points into raw_, so it holds until the next call of Next; what is needed longer must be
    // copied.
    std::string_view content_;
    bool long_ = false;
    bool ended_ = false;
};

// Owns its strings, because the line they were cut from is overwritten when the scanner moves on.
struct FoundKey {
    std::size_t line;
    std::string name;   // as the file spells it
    std::string value;  // trimmed
};

// Where a section and some of its keys stand, by line number.
struct SectionScan {
    // Empty when the section was not found; insert_after then has no meaning.
    std::optional<std::size_t> header;
    std::size_t insert_after = 0;  // the section's last non-blank line
    // One slot for each wanted key, in the order asked for, so an index here is also an index into
    // the caller's keys.
    std::vector<std::optional<FoundKey>> keys;
};

// Looks for the first section named `section` and in it for the first line of each key,
// stopping where that section ends.
template <typename Keys>
SectionScan ScanSection(const ByteSource& source, std::string_view section, const Keys& keys) {
    section = Trim(section);
    SectionScan scan;
    scan.keys.resize(keys.size());
    LineScanner lines(source);
    bool inside = false;
    // Blank and long lines are counted too, because WriteUpdated compares these numbers with its
    // own count over the same lines.
    for (std::size_t line = 0; lines.Next(nullptr); ++line) {
        // A long line is not looked into, but inside the section it moves the insertion point, so
        // new keys go after it.
        if (lines.Long()) {
            if (inside) {
                scan.insert_after = line;
            }
            continue;
        }
        const std::string_view content = lines.Content();
        const std::optional<std::string_view> name = SectionName(content);
        if (inside) {
            if (name) {
                break;
            }
            if (Trim(content).empty()) {
                continue;
            }
            scan.insert_after = line;
            // Splitting at the first '=' lets a value hold more of them: "a=b=c" is key "a" with
            // value "b=c".
            const std::size_t equals = content.find('=');
            if (equals == std::string_view::npos) {
                continue;
            }
            const std::string_view spelled = Trim(content.substr(0, equals));
            std::size_t k = 0;
            for (const std::string_view key : keys) {
                // A slot that is already filled is left alone, so the first line of a repeated key
                // wins.
                if (!scan.keys[k] && SameName(spelled, Trim(key))) {
                    scan.keys[k] = FoundKey{line, std::string(spelled),
                                            std::string(Trim(content.substr(equals + 1)))};
                }
                ++k;
            }
        } else if (name && SameName(*name, section)) {
            inside = true;
            // The header is the first insertion point, so a section without lines gets its new
            // keys right under it.
            scan.header = scan.insert_after = line;
        }
    }
    return scan;
}

std::string KeyLine(std::string_view name, std::string_view value) {
    return std::string(name).append("=").append(value).append(kLineEnd);
}

// The trimmed values of `keys` in `section` of the text of `source`, in their order.
std::vector<std::optional<std::string>> FindValues(const ByteSource& source,
                                                   std::string_view section,
                                                   std::initializer_list<std::string_view> keys) {
    SectionScan scan = ScanSection(source, section, keys);
    std::vector<std::optional<std::string>> values(keys.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (scan.keys[k]) {
            // A key line with nothing after '=' gives an empty string here, while a missing key
            // leaves the slot without a value; callers use the default only for the latter.
            values[k] = std::move(scan.keys[k]->value);
        }
    }
    return values;
}

// Writes the text with the entries set in `section`, in two passes over it: one to find where
// the keys go, one to copy it. `from_start` gives the text from its first byte at each call.
void WriteUpdated(const std::function<ByteSource()>& from_start, std::string_view section,
                  const std::vector<IniEntry>& entries, const ByteSink& sink) {
    std::vector<std::string_view> keys;
    std::vector<std::string> values;
    for (const IniEntry& entry : entries) {
        keys.push_back(entry.key);
        // A line break inside a value would start a new line that later reads as a key or a
        // header: "x\n[Y]" is written as "x".
        values.emplace_back(entry.value.substr(0, entry.value.find_first_of("\r\n")));
    }
    const SectionScan scan = ScanSection(from_start(), section, keys);
    const auto add_missing = [&] {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (!scan.keys[k]) {
                sink(KeyLine(Trim(entries[k].key), values[k]));
            }
        }
    };
    // A fresh source puts the second pass back at the first byte, so its line numbers start at 0
    // like those of the scan.
    LineScanner lines(from_start());
    // Starts true so that an empty text gets no blank line before its first header.
    bool last_ended = true;
    for (std::size_t i = 0;; ++i) {
        // This must be settled before the line is read, because Next passes bytes on while it
        // reads. For a replaced line it gets no sink, so the old bytes are dropped.
        const auto replaced = std::find_if(scan.keys.begin(), scan.keys.end(),
                                           [i](const auto& key) { return key && key->line == i; });
        if (!lines.Next(replaced == scan.keys.end() ? &sink : nullptr)) {
            break;
        }
        last_ended = lines.Ended();
        if (replaced != scan.keys.end()) {
            // Slots and values share their index. With key "color" and value "2", the old line
            // "Color = 1" becomes "Color=2".
            sink(KeyLine((*replaced)->name, values[replaced - scan.keys.begin()]));
            last_ended = true;
        }
        // Line `i` has already been written, copied or replaced, so what is added follows it.
        if (scan.header && i == scan.insert_after) {
            // Without this, "b=2" added after an unended "a=1" would give "a=1b=2". When no key is
            // missing the line keeps its bytes.
            if (!last_ended && std::any_of(scan.keys.begin(), scan.keys.end(),
                                           [](const auto& key) { return !key; })) {
                sink(kLineEnd);
            }
            add_missing();
        }
    }
    // Without a header no slot was filled, so add_missing writes all the entries. Setting b to 2
    // in section B of "[A]\na=1" gives "[A]\na=1\r\n[B]\r\nb=2\r\n".
    if (!scan.header) {
        if (!last_ended) {
            sink(kLineEnd);
        }
        sink("[" + std::string(Trim(section)) + "]" + std::string(kLineEnd));
        add_missing();
    }
}

ByteSource MemorySource(std::string_view bytes) {
    // The closure holds a view and shortens it as it is read, so the bytes must stay in place and
    // unchanged while the source is in use.
    return [bytes](char* data, std::size_t size) mutable {
        const std::size_t n = std::min(size, bytes.size());
        if (n == 0) {
            return n;  // an empty view may have no data pointer at all
        }
        std::memcpy(data, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    };
}

// Reads an open file to its end; a failing read ends it early and leaves its errno in `err`.
ByteSource FileSource(int fd, int& err) {
    return [fd, &err](char* data, std::size_t size) -> std::size_t {
        // An error already in `err`, also one from a failed seek, ends this source at once and
        // keeps the first errno. `err` is held by reference and must outlive the source.
        if (err != 0) {
            return 0;
        }
        const ssize_t n = ReadRetrying(fd, data, size);
        if (n < 0) {
            err = errno;
            return 0;
        }
        return static_cast<std::size_t>(n);
    };
}

}  // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // The prefix is looked for after the sign, so "-$1F" is -31.
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches an empty text as well as a sign or prefix without digits, such as "-" or "0x".
    if (i == text.size()) {
        return std::nullopt;
    }
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const auto digit = std::string_view("0123456789abcdef").find(CharToLower(text[i]));
        // The position found is the digit's value. An unknown character gives npos, which is above
        // either base, so this one test refuses it along with "a" in a decimal number.
        if (digit >= static_cast<std::size_t>(base)) {
            return std::nullopt;
        }
        magnitude = magnitude * base + static_cast<int>(digit);
        // Checking after each digit keeps the magnitude at 2^31 or less before the next
        // multiplication, so 64 bits cannot overflow however long the text is.
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// The cut applies to the default as well as to a stored value.
std::string IniString(const std::optional<std::string>& value, std::string_view default_value) {
    return std::string(
        (value ? std::string_view(*value) : default_value).substr(0, kIniMaxValueLength));
}

std::int32_t IniInteger(const std::optional<std::string>& value, std::int32_t default_value) {
    if (!value) {
        return default_value;
    }
    return ParseIniInteger(std::string_view(*value).substr(0, kIniMaxValueLength))
        .value_or(default_value);
}

bool IniBool(const std::optional<std::string>& value, bool default_value) {
    // Text that is no integer falls back to the default: "yes" is true with default true and false
    // with default false.
    return IniInteger(value, default_value ? 1 : 0) != 0;
}

std::string IniBoolText(bool value) {
    return value ? "1" : "0";
}

std::optional<std::string> IniText::Find(std::string_view section, std::string_view key) const {
    return FindValues(MemorySource(bytes_), section, {key})[0];
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
    Set(section, {IniEntry{key, std::string(value)}});
}

void IniText::Set(std::string_view section, const std::vector<IniEntry>& entries) {
    // The new text is built aside because both passes read from bytes_, which must not change
    // until they are done. If building it throws, the old text stays.
    std::string updated;
    updated.reserve(bytes_.size() + 64);
    WriteUpdated([this] { return MemorySource(bytes_); }, section, entries,
                 [&updated](std::string_view bytes) { updated.append(bytes); });
    bytes_ = std::move(updated);
}

std::vector<std::optional<std::string>> IniFile::ReadValues(
    std::string_view section, std::initializer_list<std::string_view> keys) const {
    // A file that cannot be read leaves every setting at its default.
    const Fd fd = OpenCurrent();
    // The error is not looked at afterwards: keys found before a failed read keep their values,
    // the others count as missing.
    int err = 0;
    return FindValues(fd ? FileSource(fd.Get(), err) : MemorySource({}), section, keys);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
    return IniString(ReadValues(section, {key})[0], default_value);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t default_value) const {
    return IniInteger(ReadValues(section, {key})[0], default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
    return IniBool(ReadValues(section, {key})[0], default_value);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    WriteValues(section, {IniEntry{key, std::string(value)}});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, IniBoolText(value));
}

void IniFile::WriteValues(std::string_view section, const std::vector<IniEntry>& entries) {
    RemoveWriteLeftovers(path_);
    TempFile temp;
    if (const int err = temp.CreateBeside(path_, kReplacementTag)) {
        ThrowIoError(FileOperation::WriteSettings, path_, err);
    }
    // Collects seek and read errors of both passes. Since a failed read looks like the end of the
    // text, WriteUpdated would finish with a shortened text; testing this before Commit keeps that
    // text from replacing the file.
    int err = 0;
    const Fd old = OpenCurrent();
    const auto from_start = [&]() -> ByteSource {
        if (!old) {
            return MemorySource({});
        }
        // Both passes share one descriptor, so each must go back to the start. After an earlier
        // error the seek is skipped and its errno kept.
        if (err == 0 && ::lseek(old.Get(), 0, SEEK_SET) != 0) {
            err = errno;
        }
        return FileSource(old.Get(), err);
    };
    WriteBuffer sink(temp.File().Get());
    WriteUpdated(from_start, section, entries,
                 [&sink](std::string_view bytes) { sink.Put(bytes); });
    // The flush runs in either case, but its error counts only when reading went well, so the
    // first failure is the one reported.
    if (const int write_err = sink.Flush(); err == 0) {
        err = write_err;
    }
    if (err == 0) {
        err = temp.Commit(path_, TempFile::Durability::Forced);
    }
    if (err != 0) {
        ThrowIoError(FileOperation::WriteSettings, path_, err);
    }
}

Fd IniFile::OpenCurrent() const {
    struct stat st {};
    // lstat does not follow links, so a symbolic link at path_ counts as existing even when its
    // target is gone. Errors other than ENOENT also lead to path_, not to the shipped file.
    if (!shipped_.empty() && ::lstat(path_.c_str(), &st) != 0 && errno == ENOENT) {
        return OpenRegularFileIfAny(shipped_);
    }
    return OpenRegularFileIfAny(path_);
}

void RemoveWriteLeftovers(const std::string& path) {
    RemoveLeftoversBeside(path, kReplacementTag);
}
