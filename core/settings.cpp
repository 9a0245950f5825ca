#include "core/settings.h"

bool ReadSetting(const IniFile& file, const BoolSetting& setting) {
    return file.ReadBool(setting.section, setting.key, setting.default_value);
}

std::int32_t ReadSetting(const IniFile& file, const IntSetting& setting) {
    return file.ReadInteger(setting.section, setting.key, setting.default_value);
}

std::string ReadSetting(const IniFile& file, const StringSetting& setting) {
    return file.ReadString(setting.section, setting.key, setting.default_value);
}

void WriteSetting(IniFile& file, const BoolSetting& setting, bool value) {
    file.WriteBool(setting.section, setting.key, value);
}

void WriteSetting(IniFile& file, const IntSetting& setting, std::int32_t value) {
    file.WriteInteger(setting.section, setting.key, value);
}

void WriteSetting(IniFile& file, const StringSetting& setting, std::string_view value) {
    file.WriteString(setting.section, setting.key, value);
}

// Each section is read in one pass over the file and written in one replacement of it.

UserSettings ReadUserSettings(const IniFile& file) {
    using namespace settings;
    const auto stored = file.ReadValues(kRus.section, {kRus.key, kCodeProcess.key, kFont.key});
    UserSettings values;
    values.rus = IniBool(stored[0], kRus.default_value);
    values.code_process = IniInteger(stored[1], kCodeProcess.default_value);
    values.font = IniString(stored[2], kFont.default_value);
    return values;
}

OptionSettings ReadOptionSettings(const IniFile& file) {
    using namespace settings;
    const auto stored =
        file.ReadValues(kSound.section, {kSound.key, kComma.key, kCommaPercents.key});
    OptionSettings values;
    values.sound = IniBool(stored[0], kSound.default_value);
    values.comma = IniBool(stored[1], kComma.default_value);
    values.comma_percents = IniInteger(stored[2], kCommaPercents.default_value);
    return values;
}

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

std::string LineFontFace(std::string_view stored, std::string_view current) {
    return std::string(stored.empty() ? current : stored);
}

std::int32_t CommaPercentOnClose(std::string_view text) {
    const std::int32_t value = ParseIniInteger(text).value_or(0);
    return value > 0 ? value : settings::kCommaPercents.default_value;
}
