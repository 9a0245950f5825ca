#include "platform/application.h"

#include "platform/errorbox.h"
#include "platform/qttranslations.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kalvexo"));
    InstallQtTranslations();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCaughtFailure();
    }
    return false;
}
