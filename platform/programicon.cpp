/*
 * Builds the icon from one PNG, read from disk on each call.
 */
#include "platform/programicon.h"

#include <QPixmap>

QIcon ProgramIcon(const QString& app_dir) {
    const QPixmap picture(app_dir + QStringLiteral("Kalvexo.png"), "PNG");
    if (picture.isNull()) {
        return QIcon();
    }
    return QIcon(picture);
}
