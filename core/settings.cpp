#include "core/settings.h"

#include <tuple>
#include <utility>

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

namespace {

bool Parse(const std::optional<std::string>& stored, const BoolSetting& setting) {
    return IniBool(stored, setting.default_value);
}

std::int32_t Parse(const std::optional<std::string>& stored, const IntSetting& setting) {
    return IniInteger(stored, setting.default_value);
}

std::string Parse(const std::optional<std::string>& stored, const StringSetting& setting) {
    return IniString(stored, setting.default_value);
}

// The values of `setting`, all of one section, in their order.
template <class... Setting, std::size_t... Index>
auto ReadSection(const IniFile& file, std::index_sequence<Index...>, const Setting&... setting) {
    const char* section = std::get<0>(std::tie(setting...)).section;
    const auto stored = file.ReadValues(section, {setting.key...});
    return std::tuple{Parse(stored[Index], setting)...};
}

template <class... Setting>
auto ReadSection(const IniFile& file, const Setting&... setting) {
    return ReadSection(file, std::index_sequence_for<Setting...>{}, setting...);
}

}  // namespace

UserSettings ReadUserSettings(const IniFile& file) {
    return std::apply([](auto&&... values) { return UserSettings{std::move(values)...}; },
                      ReadSection(file, settings::kRus, settings::kCodeProcess, settings::kFont));
}

OptionSettings ReadOptionSettings(const IniFile& file) {
    return std::apply(
        [](auto&&... values) { return OptionSettings{std::move(values)...}; },
        ReadSection(file, settings::kSound, settings::kComma, settings::kCommaPercents));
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
