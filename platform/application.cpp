#include "platform/application.h"

#include <exception>

#include "core/ioerror.h"
#include "platform/errorbox.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kalvexo"));
    // The menu entry's name: Wayland desktops find the icon and the entry through it.
    setDesktopFileName(QStringLiteral("io.github.kalvexo.Kalvexo"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const IoError& error) {
        ShowErrorBox(IoErrorText(error));
    } catch (const std::exception& error) {
        ShowErrorBox(QStringLiteral("Внутренняя ошибка программы:\n\r") +
                     QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Внутренняя ошибка программы."));
    }
    return false;
}
