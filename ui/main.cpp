#include <QFile>
#include <QScreen>
#include <QSessionManager>

#include <cstdlib>
#include <utility>

#include "core/basebuilder.h"
#include "core/cp1251.h"
#include "core/inifile.h"
#include "core/ioerror.h"
#include "core/settings.h"
#include "platform/appdir.h"
#include "platform/application.h"
#include "platform/endsignals.h"
#include "platform/errorbox.h"
#include "platform/programicon.h"
#include "platform/sound.h"
#include "ui/OptionUnit.h"
#include "ui/Unit1.h"

namespace {

// The window while the event loop runs, for an end that leaves no other way back to it.
TForm1* g_running = nullptr;

// Qt ends the process with exit() when the X server goes away: the line at hand and the log
// still go into the history's file, as at any orderly end.
void EndWithoutEventLoop() {
    if (TForm1* form = std::exchange(g_running, nullptr)) {
        form->EndRun();
    }
}

}  // namespace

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

    // Logout, shutdown and a closed session end the run as "Выход" does: the history is
    // written, the settings are not (nothing closed the window).
    EndSignals end_signals([&form1] {
        form1.EndRun();
        QCoreApplication::exit(0);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form1,
                     [&form1](QSessionManager&) { form1.Recorder().SaveSession(); });
    g_running = &form1;
    std::atexit(EndWithoutEventLoop);
    const int code = app.exec();
    g_running = nullptr;
    return code;
}
