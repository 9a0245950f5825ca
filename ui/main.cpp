#include <QFile>
#include <QScreen>

#include "core/basebuilder.h"
#include "core/cp1251.h"
#include "core/inifile.h"
#include "core/ioerror.h"
#include "core/settings.h"
#include "platform/appdir.h"
#include "platform/application.h"
#include "platform/errorbox.h"
#include "platform/programicon.h"
#include "platform/sound.h"
#include "ui/OptionUnit.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
    Application app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon(AppDir()));
    // A program folder the user cannot write hands the writes to the user's own folder, made
    // here once. Without it the program still runs; each write then reports its own failure.
    const DataFolders folders = DataFoldersOf(AppDir());
    if (const int err = folders.MakeWriteFolder(); err != 0) {
        ShowErrorBox(IoErrorText(
            IoError(cp1251::FromUtf8("Не удалось создать папку"), folders.WriteFolder(), err)));
    }
    // Temporary files that killed runs left where the program writes: of word-base builds and
    // of settings writes.
    RemoveBuildLeftovers(folders.WriteFolder());
    RemoveWriteLeftovers(folders.WritePath(settings::kFileName));

    // The options dialog comes first: the first exercise already reads its switches.
    TOptionForm option_form(AppDir());
    CanberraSoundPlayer sounds(AppDir());
    TForm1 form1(option_form, sounds, AppDir());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    form1.move(screen.center() - form1.rect().center());
    form1.show();
    return app.exec();
}
