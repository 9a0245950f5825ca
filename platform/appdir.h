#pragma once
// The program's folder: its data (Ex/, sounds, help, settings) sits beside the executable,
// never relative to the working directory.

#include <QString>

// The folder of the running program, with a trailing '/'.
QString AppDir();
