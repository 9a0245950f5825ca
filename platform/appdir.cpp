#include "platform/appdir.h"

#include <QCoreApplication>
#include <QFile>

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
