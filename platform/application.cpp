#include "platform/application.h"

#include "platform/errorbox.h"
#include "platform/qttranslations.h"

namespace {

// Key by key the window repaints one cell and two labels. Through shared memory each such
// image costs a completion event from the X server, and with it two more thread wake-ups per
// key; images this small cost no more through the socket. Qt reads the variable once, when the
// application is made, and only asks whether it is set.
int& WithSocketImages(int& argc) {
    qputenv("QT_XCB_NO_MITSHM", "1");
    return argc;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(WithSocketImages(argc), argv) {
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
