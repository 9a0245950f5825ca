#include "core/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <utility>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/mystring.h"
#include "core/posixfile.h"

namespace {

constexpr const char* kWriteFailed = "Не удалось записать файл настроек";
constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kLineEnd = "\r\n";

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (CharToLower(a[i]) != CharToLower(b[i])) {
            return false;
        }
    }
    return true;
}

// A line without its line end.
std::string_view Content(const std::string& line) {
    std::string_view s = line;
    if (!s.empty() && s.back() == '\n') {
        s.remove_suffix(1);
        if (!s.empty() && s.back() == '\r') {
            s.remove_suffix(1);
        }
    }
    return s;
}

// The trimmed name of a section header line.
std::optional<std::string_view> SectionName(std::string_view content) {
    const std::size_t open = content.find_first_not_of(kBlanks);
    if (open == std::string_view::npos || content[open] != '[') {
        return std::nullopt;
    }
    const std::size_t close = content.rfind(']');
    if (close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    return Trim(content.substr(open + 1, close - open - 1));
}

bool IsBlank(std::string_view content) {
    return content.find_first_not_of(kBlanks) == std::string_view::npos;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

[[noreturn]] void FailWrite(const std::string& path, int errnum) {
    ThrowIoError(kWriteFailed, path, errnum);
}

std::string TempSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix;
    for (unsigned word = device(), i = 0; i < 6; ++i, word /= 36) {
        suffix += kChars[word % 36];
    }
    return suffix;
}

// Creates a new file of a unique name beside `target`; gives its descriptor and name.
std::pair<int, std::string> CreateTemp(const std::string& target) {
    const std::filesystem::path path(target);
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string stem = "." + path.filename().string() + ".tmp-";
    for (int attempt = 0;; ++attempt) {
        std::string name = (folder / (stem + TempSuffix())).string();
        const int fd = OpenRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return {fd, std::move(name)};
        }
        if (errno != EEXIST || attempt == 100) {
            FailWrite(target, errno);
        }
    }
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
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        magnitude = magnitude * base + digit;
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

IniText::IniText(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
        lines_.emplace_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
}

std::optional<IniText::SectionSpan> IniText::FindSection(std::string_view section) const {
    section = Trim(section);
    std::size_t header = 0;
    for (; header < lines_.size(); ++header) {
        const std::optional<std::string_view> name = SectionName(Content(lines_[header]));
        if (name && SameName(*name, section)) {
            break;
        }
    }
    if (header == lines_.size()) {
        return std::nullopt;
    }
    SectionSpan span{header, header};
    for (std::size_t i = header + 1; i < lines_.size(); ++i) {
        const std::string_view content = Content(lines_[i]);
        if (SectionName(content)) {
            break;
        }
        if (!IsBlank(content)) {
            span.insert_after = i;
        }
    }
    return span;
}

std::optional<IniText::Location> IniText::FindKey(const SectionSpan& span,
                                                  std::string_view key) const {
    key = Trim(key);
    for (std::size_t i = span.header + 1; i <= span.insert_after; ++i) {
        const std::string_view content = Content(lines_[i]);
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos || SectionName(content)) {
            continue;
        }
        if (!SameName(Trim(content.substr(0, equals)), key)) {
            continue;
        }
        const std::string_view value = Trim(content.substr(equals + 1));
        const std::size_t begin = value.empty() ? equals + 1 : value.data() - content.data();
        return Location{i, begin, begin + value.size()};
    }
    return std::nullopt;
}

std::optional<std::string_view> IniText::Find(std::string_view section,
                                              std::string_view key) const {
    const std::optional<SectionSpan> span = FindSection(section);
    if (!span) {
        return std::nullopt;
    }
    const std::optional<Location> at = FindKey(*span, key);
    if (!at) {
        return std::nullopt;
    }
    return std::string_view(lines_[at->line])
        .substr(at->value_begin, at->value_end - at->value_begin);
}

void IniText::EndLastLine() {
    if (!lines_.empty() && lines_.back().back() != '\n') {
        lines_.back() += kLineEnd;
    }
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
    value = value.substr(0, value.find_first_of("\r\n"));
    const std::optional<SectionSpan> span = FindSection(section);
    if (!span) {
        EndLastLine();
        lines_.push_back("[" + std::string(Trim(section)) + "]" + std::string(kLineEnd));
        lines_.push_back(std::string(Trim(key)) + "=" + std::string(value) + std::string(kLineEnd));
        return;
    }
    if (const std::optional<Location> at = FindKey(*span, key)) {
        const std::string_view content = Content(lines_[at->line]);
        const std::string_view name = Trim(content.substr(0, content.find('=')));
        lines_[at->line] = std::string(name) + "=" + std::string(value) + std::string(kLineEnd);
        return;
    }
    if (span->insert_after + 1 == lines_.size()) {
        EndLastLine();
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(span->insert_after + 1),
                  std::string(Trim(key)) + "=" + std::string(value) + std::string(kLineEnd));
}

std::string IniText::Bytes() const {
    std::size_t size = 0;
    for (const std::string& line : lines_) {
        size += line.size();
    }
    std::string bytes;
    bytes.reserve(size);
    for (const std::string& line : lines_) {
        bytes += line;
    }
    return bytes;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    // Non-blocking, so that a FIFO in the file's place cannot hang the opening.
    const Fd fd(OpenRetrying(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return;
    }
    std::string bytes;
    struct stat st {};
    bool ok = ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (ok) {
        const ssize_t n = ReadRetrying(fd.Get(), buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        ok = n > 0;
        if (ok) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (ok) {
        text_ = IniText(bytes);
    }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
    const std::optional<std::string_view> value = text_.Find(section, key);
    return std::string(value ? value->substr(0, kIniMaxValueLength)
                             : default_value.substr(0, kIniMaxValueLength));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t default_value) const {
    const std::optional<std::string_view> value = text_.Find(section, key);
    if (!value) {
        return default_value;
    }
    return ParseIniInteger(value->substr(0, kIniMaxValueLength)).value_or(default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
    return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    IniText updated = text_;
    updated.Set(section, key, value);
    Replace(updated);
    text_ = std::move(updated);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::Replace(const IniText& updated) const {
    const auto [fd, temp] = CreateTemp(path_);
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(fd, st.st_mode & 07777);  // best effort: the file stays usable without it
    }
    int err = WriteAll(fd, updated.Bytes());
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && ::rename(temp.c_str(), path_.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(temp.c_str());
        FailWrite(path_, err);
    }
    // Makes the rename itself durable; a failure here leaves a complete file either way.
    std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
