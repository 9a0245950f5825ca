#pragma once
// A settings file in the INI format of the Windows profile functions: Windows-1251 text,
// "[Section]" lines and "key=value" lines. IniText is the file's text in memory with the
// lookup and update rules; IniFile ties it to a file on disk, reads it once when made and
// replaces the file whole on every write. Which keys exist and what their values mean is the
// callers' business (core/settings.h).
//
// Reading rules:
// - The text is split at LF; a CR just before the LF belongs to the line end. A line whose first
//   non-blank character is '[' and that holds a ']' after it starts a section named by the
//   text between the '[' and the last ']'. Any other line holding '=' is a key line: the key
//   is the text before the first '=', the value the text after it. Names and values lose their
//   blanks (space, tab, CR, VT, FF) at both ends. Other lines, and key lines before the first
//   section, belong to no key and are only carried along.
// - Section and key names match without regard to letter case (Windows-1251 letters, Latin and
//   Cyrillic). Only the first section of a name is looked at, and in it the first key of a name.
// - Values are taken as they stand: no quotes are removed, no escapes are known.
//
// Update rules: a key that is found gets its line replaced by "key=value" (the key name as the
// file spells it); a missing key is added after the last non-blank line of its section; a
// missing section is added at the end of the text. Written lines end in CR LF; every other line
// keeps its bytes, except that a last line without a line end gets a CR LF when something is
// added after it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A read string is cut to this many characters.
inline constexpr std::size_t kIniMaxValueLength = 2047;

// An integer as the settings file holds it: optional leading spaces, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X", and nothing after
// them. Nothing for an empty or malformed text or a value outside the 32-bit signed range.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

class IniText {
  public:
    IniText() = default;
    explicit IniText(std::string_view bytes);

    // The value of `key` in `section`, trimmed; nothing when the key or its section is missing.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
    // Gives `key` in `section` the value `value` (cut at its first CR or LF, since a value is
    // one line). `section` and `key` must be non-empty names without line breaks, `key`
    // without '=' and `section` without ']'.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // The whole text, as it would be written to the file.
    std::string Bytes() const;

  private:
    struct Location {
        std::size_t line;
        std::size_t value_begin;  // where the trimmed value starts within the line
        std::size_t value_end;
    };
    struct SectionSpan {
        std::size_t header;        // the line of "[section]"
        std::size_t insert_after;  // its last non-blank line
    };
    std::optional<SectionSpan> FindSection(std::string_view section) const;
    std::optional<Location> FindKey(const SectionSpan& span, std::string_view key) const;
    void EndLastLine();

    // Each line with its own line end ("\r\n", "\n", or none for a last line without one).
    std::vector<std::string> lines_;
};

class IniFile {
  public:
    // Reads the file at `path` (used as given, also in error reports). A missing file, or one
    // that cannot be read or is not a regular file, holds no keys; nothing is reported and
    // nothing on disk is touched.
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }
    // The text that the next write starts from: the file as read plus the writes made so far.
    const IniText& Text() const { return text_; }

    // The value cut to 2047 characters; `default_value` when the key is missing. A key that is
    // present with an empty value gives the empty string.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view default_value) const;
    // `default_value` when the key is missing or its value is not an integer (ParseIniInteger).
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t default_value) const;
    // An integer read with the default 1 or 0: any value but 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

    // Each write updates the text and puts it on disk at once: a new file in the same folder,
    // written, synced and renamed over the settings file, so the file on disk is always either
    // the old one or the new one whole. An existing file's permission bits are kept. On failure
    // it throws IoError naming Path() with the system's reason, and neither the text in memory
    // nor the file on disk has changed.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Written in decimal, with a leading '-' when negative.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Written as "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

  private:
    void Replace(const IniText& updated) const;

    std::string path_;
    IniText text_;
};
