/*
 * Converts the program's settings between typed structs and the text values of an ini file, and
 * holds two rules that settle the font face and the comma percentage. Readers and writers take
 * section and key from the same descriptions, so both sides agree on them. No state is kept here,
 * and the last two functions touch no file.
 */
#include "core/settings.h"

// Each section is read in one pass over the file and written in one replacement of it.

UserSettings ReadUserSettings(const IniFile& file) {
    using namespace settings;
    // The results are taken by position, so the order of the keys must match the use below:
    // stored[1] is CodeProcess.
    const auto stored = file.ReadValues(kRus.section, {kRus.key, kCodeProcess.key, kFont.key});
    return {IniBool(stored[0], kRus.default_value),
            IniInteger(stored[1], kCodeProcess.default_value),
            IniString(stored[2], kFont.default_value)};
}

OptionSettings ReadOptionSettings(const IniFile& file) {
    using namespace settings;
    const auto stored =
        file.ReadValues(kSound.section, {kSound.key, kComma.key, kCommaPercents.key});
    return {IniBool(stored[0], kSound.default_value), IniBool(stored[1], kComma.default_value),
            IniInteger(stored[2], kCommaPercents.default_value)};
}

// Replaces the three values together, so a caller that changes one must pass the current values of
// the others.
void WriteUserSettings(IniFile& file, const UserSettings& values) {
    using namespace settings;
    file.WriteValues(kRus.section, {{kRus.key, IniBoolText(values.rus)},
                                    {kCodeProcess.key, std::to_string(values.code_process)},
                                    {kFont.key, values.font}});
}

void WriteOptionSettings(IniFile& file, const OptionSettings& values) {
    using namespace settings;
    file.WriteValues(kSound.section, {{kSound.key, IniBoolText(values.sound)},
                                      {kComma.key, IniBoolText(values.comma)},
                                      {kCommaPercents.key, std::to_string(values.comma_percents)}});
}

bool ReadKeyboardSetting(const IniFile& file) {
    using settings::kKeyboard;
    return file.ReadBool(kKeyboard.section, kKeyboard.key, kKeyboard.default_value);
}

void WriteKeyboardSetting(IniFile& file, bool on) {
    using settings::kKeyboard;
    file.WriteValues(kKeyboard.section, {{kKeyboard.key, IniBoolText(on)}});
}

std::string LineFontFace(std::string_view stored, std::string_view current) {
    return std::string(stored.empty() ? current : stored);
}

std::int32_t CommaPercentOnClose(std::string_view text) {
    // Text that gives no integer counts as 0 and falls to the default with it: "45" gives 45, "-5"
    // gives 30.
    const std::int32_t value = ParseIniInteger(text).value_or(0);
    return value > 0 ? value : settings::kCommaPercents.default_value;
}
