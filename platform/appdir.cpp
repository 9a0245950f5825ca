#include "platform/appdir.h"

#include <QCoreApplication>
#include <QFile>

#include "core/inifile.h"
#include "core/ioerror.h"
#include "core/settings.h"
#include "platform/errorbox.h"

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

bool WriteSettingsIn(const QString& app_dir, const std::function<void(IniFile&)>& write,
                     QWidget* parent) {
    const QString path = SettingsPathIn(app_dir);
    IniFile file(QFile::encodeName(path).toStdString());
    try {
        write(file);
    } catch (const IoError&) {
        ShowErrorBox(QStringLiteral("Unable to write to ") + path + QStringLiteral("."), parent);
        return false;
    }
    return true;
}
