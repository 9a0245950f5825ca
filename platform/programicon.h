#pragma once
// The program's icon, a keyboard drawn at a slant (32 x 32): the file "Kalvexo.png" in the
// program's folder.

#include <QIcon>
#include <QString>

// `app_dir`: the program's folder with a trailing '/'. A missing or unreadable file gives a
// null icon, and the windows keep the desktop's default one.
QIcon ProgramIcon(const QString& app_dir);
