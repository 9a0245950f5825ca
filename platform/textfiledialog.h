#pragma once
// The program's dialog for choosing a text file to read: Qt's own file dialog, the same on every
// desktop, with captions the program gives and a size at which its Russian column headers, the
// usual contents of its columns and a book's name fit, on a screen of 800 x 600 as well.

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// Gives `dialog`'s file list the widths its columns need and the dialog a size that shows them,
// within the screen of `dialog`'s parent (or the primary screen).
void FitFileDialog(QFileDialog& dialog);

// Asks for an existing or typed file name with a modal dialog titled `title`, named
// `object_name`, offering `name_filters` (each "caption (patterns) (patterns)", the patterns in
// its last brackets hidden). The chosen path, or an empty one when the user cancelled.
QString ChooseTextFile(QWidget* parent, const QString& title, const QString& object_name,
                       const QStringList& name_filters);
