#pragma once
// Qt's own texts in Russian, like the program's: the file dialog, the buttons of message boxes.

// Loads Qt's Russian translations from where Qt keeps its translations. Without them (the
// package is missing) Qt's texts stay English; nothing is reported.
void InstallQtTranslations();
