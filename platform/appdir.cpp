/*
 * Turns the program's folder, passed in as `app_dir`, into the paths and the settings object its
 * callers need. The data folders are worked out afresh from the user's environment on each call,
 * so nothing is remembered between calls. Settings are written by running the caller's function on
 * a new IniFile, and an IoError from it ends in an error box.
 */
#include "platform/appdir.h"

#include <QCoreApplication>
#include <QFile>

#include "core/ioerror.h"
#include "core/settings.h"
#include "platform/errorbox.h"
#include "platform/text.h"

QString AppDir() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

DataFolders DataFoldersOf(const QString& app_dir) {
    return DataFoldersFor(QFile::encodeName(app_dir).toStdString(), ThisUsersEnvironment());
}

QString ReadPathIn(const QString& app_dir, const char* relative) {
    return QFile::decodeName(DataFoldersOf(app_dir).ReadPath(relative).c_str());
}

QString WritePathIn(const QString& app_dir, const char* relative) {
    return QFile::decodeName(DataFoldersOf(app_dir).WritePath(relative).c_str());
}

QString HelpFileIn(const QString& app_dir) {
    return app_dir + QStringLiteral("Kalvexo.hlp");
}

QString SettingsPathIn(const QString& app_dir) {
    return WritePathIn(app_dir, settings::kFileName);
}

IniFile SettingsFileIn(const QString& app_dir) {
    const DataFolders folders = DataFoldersOf(app_dir);
    std::string path = folders.WritePath(settings::kFileName);
    // Joined without a separator, so `app_dir` must bring its trailing '/'.
    std::string shipped = QFile::encodeName(app_dir).toStdString() + settings::kFileName;
    // Both name one file when settings are written in the program's own folder; there is then no
    // separate shipped copy to pass on.
    if (shipped == path) {
        shipped.clear();
    }
    return IniFile(std::move(path), std::move(shipped));
}

bool WriteSettingsIn(const QString& app_dir, const std::function<void(IniFile&)>& write,
                     QWidget* parent) {
    const QString path = SettingsPathIn(app_dir);
    IniFile file = SettingsFileIn(app_dir);
    try {
        write(file);
    } catch (const IoError& error) {
        // The reason on a line of its own, in Russian.
        ShowErrorBox(QStringLiteral("Unable to write to ") + path + QStringLiteral(".\n") +
                         ToQ(error.Reason()),
                     parent);
        return false;
    }
    return true;
}
