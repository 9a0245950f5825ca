#pragma once
// The program's settings: every key of the settings file with its section, type and default,
// how a section's keys are read and written together, and the small rules that turn a stored
// value into what the windows use.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/inifile.h"

// One key of the settings file: its section, its name and the value it has until one is stored.
template <typename Value>
struct Setting {
    const char* section;
    const char* key;
    Value default_value;
};

namespace settings {

// The file's name, appended directly to the program's folder.
inline constexpr const char* kFileName = "Kalvexo.ini";

// The main window's state: language (true = Russian), last exercise, face of the line's font.
inline constexpr Setting<bool> kRus{"User", "Rus", true};
inline constexpr Setting<std::int32_t> kCodeProcess{"User", "CodeProcess", 0};
inline constexpr Setting<const char*> kFont{"User", "Font", "Lucida Console"};

// The options dialog: sounds, dots and commas, and their chance after a word in percent.
inline constexpr Setting<bool> kSound{"Options", "Sound", true};
inline constexpr Setting<bool> kComma{"Options", "Comma", false};
inline constexpr Setting<std::int32_t> kCommaPercents{"Options", "CommaPercents", 30};

// The program's own section, beside the two above: the keyboard on screen.
inline constexpr Setting<bool> kKeyboard{"Kalvexo", "Keyboard", false};

}  // namespace settings

// The User section. `code_process` is stored as it is; the catalogue normalizes it on reading.
struct UserSettings {
    bool rus = settings::kRus.default_value;
    std::int32_t code_process = settings::kCodeProcess.default_value;
    std::string font = settings::kFont.default_value;
    friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

// The Options section. `comma_percents` is read without a range check.
struct OptionSettings {
    bool sound = settings::kSound.default_value;
    bool comma = settings::kComma.default_value;
    std::int32_t comma_percents = settings::kCommaPercents.default_value;
    friend bool operator==(const OptionSettings&, const OptionSettings&) = default;
};

// Read the section's three keys in one pass over the file.
UserSettings ReadUserSettings(const IniFile& file);
OptionSettings ReadOptionSettings(const IniFile& file);
// Write the section's three keys (Rus, CodeProcess, Font; Sound, Comma, CommaPercents) in one
// replacement of the file. A failure throws IoError and writes none of them.
void WriteUserSettings(IniFile& file, const UserSettings& values);
void WriteOptionSettings(IniFile& file, const OptionSettings& values);

// The keyboard on screen of the program's own section.
bool ReadKeyboardSetting(const IniFile& file);
void WriteKeyboardSetting(IniFile& file, bool on);

// The face name for the practice line: the stored one, or `current` when the stored value is
// empty.
std::string LineFontFace(std::string_view stored, std::string_view current);

// The percentage the options dialog keeps when it closes, from the text of its edit: the text's
// integer when it is above 0, else the default 30 (an empty text, 0, a negative number or
// something that is not a number).
std::int32_t CommaPercentOnClose(std::string_view text);
