#include <QFile>
#include <QScreen>

#include "core/basebuilder.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "platform/appdir.h"
#include "platform/application.h"
#include "platform/programicon.h"
#include "platform/sound.h"
#include "ui/OptionUnit.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
    Application app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon(AppDir()));
    // Temporary files that killed runs left: of word-base builds and of settings writes.
    RemoveBuildLeftovers(QFile::encodeName(AppDir()).toStdString());
    RemoveWriteLeftovers(
        QFile::encodeName(AppDir() + QLatin1String(settings::kFileName)).toStdString());

    // The options dialog comes first: the first exercise already reads its switches.
    TOptionForm option_form(AppDir());
    CanberraSoundPlayer sounds(AppDir());
    TForm1 form1(option_form, sounds, AppDir());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    form1.move(screen.center() - form1.rect().center());
    form1.show();
    return app.exec();
}
