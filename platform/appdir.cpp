#include "platform/appdir.h"

#include <QCoreApplication>

QString AppDir() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}
