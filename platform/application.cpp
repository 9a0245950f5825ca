#include "platform/application.h"

#include "platform/errorbox.h"
#include "platform/qttranslations.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kalvexo"));
    InstallQtTranslations();
    // The menu entry's name: Wayland desktops find the icon and the entry through it.
    setDesktopFileName(QStringLiteral("io.github.kalvexo.Kalvexo"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCaughtFailure();
    }
    return false;
}
