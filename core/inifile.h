#pragma once
// A settings file in the INI format of the Windows profile functions: Windows-1251 text,
// "[Section]" lines and "key=value" lines. The lookup and update rules below work on a stream
// of lines, so that a file of any size costs no more memory than one buffer and one line:
// IniText applies them to a text in memory, IniFile to a file on disk, which it reads anew for
// every lookup (stopping after the section it looks in) and replaces whole on every write.
// The keys and what their values mean are in core/settings.h.
//
// Reading rules:
// - The text is split at LF; a CR just before the LF belongs to the line end. A line whose first
//   non-blank character is '[' and that holds a ']' after it starts a section named by the
//   text between the '[' and the last ']'. Any other line holding '=' is a key line: the key
//   is the text before the first '=', the value the text after it. Names and values lose their
//   blanks (space, tab, CR, VT, FF) at both ends. Other lines, and key lines before the first
//   section, belong to no key and are only carried along; so does a line longer than
//   kIniMaxLineLength, which is neither a section header nor a key line.
// - Section and key names match without regard to letter case (Windows-1251 letters, Latin and
//   Cyrillic). Only the first section of a name is looked at, and in it the first key of a name.
// - Values are taken as they stand: no quotes are removed, no escapes are known.
//
// Update rules (for several keys of one section at once, as for one key after the other): a
// key that is found gets its line replaced by "key=value" (the key name as the file spells
// it); a missing key is added after the last non-blank line of its section; a missing section
// is added at the end of the text. Written lines end in CR LF; every other line
// keeps its bytes, except that a last line without a line end gets a CR LF when something is
// added after it.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Fd;

// A read string is cut to this many characters.
inline constexpr std::size_t kIniMaxValueLength = 2047;
// A longer line (without its line end) is carried along and never looked into.
inline constexpr std::size_t kIniMaxLineLength = 64 * 1024;

// An integer as the settings file holds it: optional leading spaces, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X", and nothing after
// them. Nothing for an empty or malformed text or a value outside the 32-bit signed range.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

// What a stored value (nothing when its key is missing) reads as.
std::string IniString(const std::optional<std::string>& value, std::string_view default_value);
// `default_value` when the key is missing or its value is not an integer (ParseIniInteger of
// its first 2047 characters).
std::int32_t IniInteger(const std::optional<std::string>& value, std::int32_t default_value);
// An integer read with the default 1 or 0: any value but 0 is true.
bool IniBool(const std::optional<std::string>& value, bool default_value);
// How a boolean is written: "1" or "0".
std::string IniBoolText(bool value);

// One key to write and its value.
struct IniEntry {
    std::string_view key;
    std::string value;
};

// An INI text in memory.
class IniText {
  public:
    explicit IniText(std::string bytes) : bytes_(std::move(bytes)) {}

    // The value of `key` in `section`, trimmed; nothing when the key or its section is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // Gives `key` in `section` the value `value` (cut at its first CR or LF, since a value is
    // one line). `section` and `key` must be non-empty names without line breaks, `key`
    // without '=' and `section` without ']'.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // The same for several different keys of one section.
    void Set(std::string_view section, const std::vector<IniEntry>& entries);
    // The whole text, as it would be written to the file.
    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

class IniFile {
  public:
    // Names the file at `path` (used as given, also in error reports). Nothing is read yet.
    // A missing file, or one that cannot be read or is not a regular file, holds no keys;
    // nothing is reported and nothing on disk is touched.
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    // The same file, standing in for which, until it exists, is `shipped`: a settings file
    // that came with the program. Reads take it then, and the first write starts from its lines.
    IniFile(std::string path, std::string shipped)
        : path_(std::move(path)), shipped_(std::move(shipped)) {}

    // The stored values of `keys` in `section`, in their order, read in one pass.
    std::vector<std::optional<std::string>> ReadValues(
        std::string_view section, std::initializer_list<std::string_view> keys) const;
    // The value cut to 2047 characters; `default_value` when the key is missing. A key that is
    // present with an empty value gives the empty string.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view default_value) const;
    // The value read as IniInteger and IniBool read it.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t default_value) const;
    bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

    // Writes several keys of one section in one replacement of the file: a new file in the
    // same folder, written from the old one line by line with the updates, synced and renamed
    // over the settings file, so the file on disk is always either the old one or the new one
    // whole. An existing file's permission bits are kept, a new file gets 0666 minus the umask.
    // The temporary file is locked while it is written, and temporary files of this name that
    // a killed program left (RemoveWriteLeftovers) are removed first. On failure it throws
    // IoError naming Path() with the system's reason, and the file on disk has not changed.
    void WriteValues(std::string_view section, const std::vector<IniEntry>& entries);
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Written in decimal, with a leading '-' when negative.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Written as "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

  private:
    // The file to read from: Path's, or the shipped one while Path's does not exist.
    Fd OpenCurrent() const;

    std::string path_;
    std::string shipped_;
};

// Removes the temporary files that writes of the settings file `path` left when the program
// was killed, except those a running copy still writes.
void RemoveWriteLeftovers(const std::string& path);
