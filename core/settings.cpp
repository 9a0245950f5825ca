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

UserSettings ReadUserSettings(const IniFile& file) {
    UserSettings values;
    values.rus = ReadSetting(file, settings::kRus);
    values.code_process = ReadSetting(file, settings::kCodeProcess);
    values.font = ReadSetting(file, settings::kFont);
    return values;
}

OptionSettings ReadOptionSettings(const IniFile& file) {
    OptionSettings values;
    values.sound = ReadSetting(file, settings::kSound);
    values.comma = ReadSetting(file, settings::kComma);
    values.comma_percents = ReadSetting(file, settings::kCommaPercents);
    return values;
}

void WriteUserSettings(IniFile& file, const UserSettings& values) {
    WriteSetting(file, settings::kRus, values.rus);
    WriteSetting(file, settings::kCodeProcess, values.code_process);
    WriteSetting(file, settings::kFont, values.font);
}

void WriteOptionSettings(IniFile& file, const OptionSettings& values) {
    WriteSetting(file, settings::kSound, values.sound);
    WriteSetting(file, settings::kComma, values.comma);
    WriteSetting(file, settings::kCommaPercents, values.comma_percents);
}

std::string LineFontFace(std::string_view stored, std::string_view current) {
    return std::string(stored.empty() ? current : stored);
}

std::int32_t CommaPercentOnClose(std::string_view text) {
    const std::int32_t value = ParseIniInteger(text).value_or(0);
    return value > 0 ? value : settings::kCommaPercents.default_value;
}
