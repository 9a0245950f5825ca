// Fuzz target: arbitrary bytes as a settings file (NUL bytes, huge lines, no line ends, any
// mix of CR and LF). Reads keys from it and updates two of them, with a value taken from the
// input. Any crash, sanitizer report or broken promise is a finding: reading must keep every
// byte, a read string is at most 2047 characters and an integer read agrees with the text, an
// update must read back and must keep every line that is not its own key, in order and byte
// for byte, and the file written to disk must be the updated text.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/inifile.h"
#include "core/ioerror.h"

namespace {

void Require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

// Names in several letter cases, so that inputs can hit them with or without case folding;
// the last ones are Windows-1251 Cyrillic.
constexpr std::string_view kSections[] = {"User", "OPTIONS", "options", "\xD0\xE0\xE7\xE4"};
constexpr std::string_view kKeys[] = {"Rus",   "codeprocess", "FONT", "CommaPercents",
                                      "Sound", "a",           "A",    "\xCA\xEB\xFE\xF7"};

// One scratch folder for the whole run, removed at exit; in memory when the system has such a
// folder, since every run rewrites the file.
const std::string& ScratchPath() {
    static const std::string path = [] {
        std::error_code ignored;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "kalvexo-inifuzz-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        static std::string to_remove = pattern;
        std::atexit([] { std::filesystem::remove_all(to_remove); });
        return pattern + "/Kalvexo.ini";
    }();
    return path;
}

void WriteScratch(std::string_view bytes) {
    const int fd = ::open(ScratchPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        Require(n > 0);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
}

std::string ReadScratch() {
    std::string bytes;
    const int fd = ::open(ScratchPath().c_str(), O_RDONLY | O_CLOEXEC);
    Require(fd >= 0);
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// The text's lines, each with its own line end.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    constexpr std::string_view kBlanks = " \t\r\v\f";
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// Whether two of the names above are one key (Latin letters fold; the Cyrillic name has no twin).
bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// An old line kept: the same bytes, or for a last line without a line end, those bytes with
// CR LF added.
bool Kept(const std::string& old_line, const std::string& new_line, bool old_last) {
    return new_line == old_line ||
           (old_last && old_line.back() != '\n' && new_line == old_line + "\r\n");
}

// Checks one update of `key` in `section` to `value`, from `before` to `after`.
void CheckUpdate(const IniText& before, const IniText& after, std::string_view section,
                 std::string_view key, std::string_view value) {
    const std::string_view written = value.substr(0, value.find_first_of("\r\n"));
    const std::optional<std::string> read_back = after.Find(section, key);
    Require(read_back && *read_back == Trim(written));

    const std::vector<std::string> old_lines = Lines(before.Bytes());
    const std::vector<std::string> new_lines = Lines(after.Bytes());
    const std::size_t n = old_lines.size();
    const std::string tail = "=" + std::string(written) + "\r\n";

    if (before.Find(section, key)) {
        // The key's own line changes and nothing else.
        Require(new_lines.size() == n);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (new_lines[i] != old_lines[i]) {
                Require(EndsWith(new_lines[i], tail));
                ++changed;
            }
        }
        Require(changed <= 1);
        return;
    }
    const std::string key_line = std::string(key) + tail;
    if (new_lines.size() == n + 2) {
        // A new section at the end.
        Require(new_lines[n] == "[" + std::string(section) + "]\r\n");
        Require(new_lines[n + 1] == key_line);
        for (std::size_t i = 0; i < n; ++i) {
            Require(Kept(old_lines[i], new_lines[i], i + 1 == n));
        }
        return;
    }
    // One line added inside; the old ones around it keep their order and bytes.
    Require(new_lines.size() == n + 1);
    std::size_t j = 0;
    bool added = false;
    for (std::size_t i = 0; i < n; ++i, ++j) {
        if (!Kept(old_lines[i], new_lines[j], i + 1 == n)) {
            Require(!added && new_lines[j] == key_line);
            added = true;
            ++j;
            Require(Kept(old_lines[i], new_lines[j], i + 1 == n));
        }
    }
    Require(added || new_lines[n] == key_line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    // Two bytes choose the names of the two updates, one the value's length; the value
    // and the file's bytes follow.
    const std::uint8_t first = data[0];
    const std::uint8_t second = data[1];
    const std::size_t value_size = std::min<std::size_t>(data[2], size - 3);
    const auto* chars = reinterpret_cast<const char*>(data + 3);
    const std::string_view value(chars, value_size);
    const std::string_view file_bytes(chars + value_size, size - 3 - value_size);

    WriteScratch(file_bytes);
    IniFile file(ScratchPath());
    const IniText text{std::string(file_bytes)};

    // The file read in one pass per section gives what the text in memory gives.
    for (std::string_view section : kSections) {
        const std::vector<std::optional<std::string>> stored = file.ReadValues(
            section,
            {kKeys[0], kKeys[1], kKeys[2], kKeys[3], kKeys[4], kKeys[5], kKeys[6], kKeys[7]});
        for (std::size_t k = 0; k < std::size(kKeys); ++k) {
            Require(stored[k] == text.Find(section, kKeys[k]));
        }
    }
    // The readers of one key by type.
    {
        const std::string_view section = kSections[second & 3];
        const std::string_view key = kKeys[(second >> 2) & 7];
        const std::optional<std::string> raw = text.Find(section, key);
        const std::string read = file.ReadString(section, key, "default");
        Require(read == (raw ? raw->substr(0, kIniMaxValueLength) : "default"));
        const std::optional<std::int32_t> parsed =
            raw ? ParseIniInteger(std::string_view(*raw).substr(0, kIniMaxValueLength))
                : std::nullopt;
        Require(file.ReadInteger(section, key, -12345) == parsed.value_or(-12345));
        Require(file.ReadBool(section, key, true) == (parsed.value_or(1) != 0));
    }

    const std::string_view section_1 = kSections[first & 3];
    const std::string_view key_1 = kKeys[(first >> 2) & 7];
    const std::string_view section_2 = kSections[second & 3];
    const std::string_view key_2 = kKeys[(second >> 2) & 7];
    const std::string_view value_2 = value.substr(value.size() / 2);

    IniText once = text;
    once.Set(section_1, key_1, value);
    CheckUpdate(text, once, section_1, key_1, value);
    IniText twice = once;
    twice.Set(section_2, key_2, value_2);
    CheckUpdate(once, twice, section_2, key_2, value_2);
    // Two keys of one section set together end as when set one after the other.
    if (section_1 == section_2 && !SameKey(key_1, key_2)) {
        IniText together = text;
        together.Set(section_1, {{key_1, std::string(value)}, {key_2, std::string(value_2)}});
        Require(together.Bytes() == twice.Bytes());
    }

    // Through the disk as well, on the first run and every 64th after it (each write syncs the
    // file, which is slow): what lands in the file is the updated text.
    static unsigned runs = 0;
    if (runs++ % 64 == 0) {
        try {
            file.WriteString(section_1, key_1, value);
        } catch (const IoError&) {
            Require(false);
        }
        Require(ReadScratch() == once.Bytes());
    }
    return 0;
}
