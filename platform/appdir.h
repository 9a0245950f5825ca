#pragma once
// The program's folder: its data (Ex/, sounds, help, settings) sits beside the executable,
// never relative to the working directory. Files the program writes go there too, or to the
// user's own folder when the program's cannot be written (core/datafolders.h).

#include <QString>
#include <functional>

#include "core/datafolders.h"
#include "core/inifile.h"

class QWidget;

// The folder of the running program, with a trailing '/'.
QString AppDir();

// The folders for the program in `app_dir` (with a trailing '/') as the running user sees them.
DataFolders DataFoldersOf(const QString& app_dir);
// Where the program in `app_dir` reads, and writes, `relative` (for example "Ex/BaseRus.dat").
QString ReadPathIn(const QString& app_dir, const char* relative);
QString WritePathIn(const QString& app_dir, const char* relative);

// The help file of the program in `app_dir`.
QString HelpFileIn(const QString& app_dir);

// The settings file of the program in `app_dir`: where it is written.
QString SettingsPathIn(const QString& app_dir);
// That file, read from the program's folder until the user's own exists.
IniFile SettingsFileIn(const QString& app_dir);
// Writes into the settings file with `write`. When the file cannot be written the error box
// says "Unable to write to" the file, with the reason on the next line, and the result is false.
bool WriteSettingsIn(const QString& app_dir, const std::function<void(IniFile&)>& write,
                     QWidget* parent);
