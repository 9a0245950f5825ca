/*
 * Keeps the course's state as one text value per language in the settings file. Load and Save pick
 * the key by language and open the file anew each time, so no settings are held between calls.
 */
#include "ui/CourseStorage.h"

#include <QFile>

#include "core/inifile.h"
#include "core/settings.h"
#include "platform/appdir.h"

namespace {

const Setting<const char*>& KeyOf(Language language) {
    return language == Language::Russian ? settings::kCourseRus : settings::kCourseEng;
}

class SettingsCourseStore : public CourseStore {
  public:
    explicit SettingsCourseStore(std::string path) : path_(std::move(path)) {}

    std::optional<CourseState> Load(Language language) override {
        const auto& key = KeyOf(language);
        // When the key is absent, the decoder gets the setting's default text.
        return DecodeCourseState(IniFile(path_).ReadString(key.section, key.key, key.default_value),
                                 language);
    }

    void Save(Language language, const CourseState& state) override {
        const auto& key = KeyOf(language);
        IniFile file(path_);
        file.WriteValues(key.section, {{key.key, EncodeCourseState(state)}});
    }

  private:
    std::string path_;
};

}  // namespace

std::unique_ptr<CourseStore> OpenCourseStore(const QString& app_dir) {
    // The path is turned into bytes in the file system's own encoding.
    return std::make_unique<SettingsCourseStore>(
        QFile::encodeName(SettingsPathIn(app_dir)).toStdString());
}
