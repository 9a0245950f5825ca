#pragma once
// The modal error box: error icon, one OK button, a Russian text. The one way the program
// reports a failure to the user.

#include <QString>

class IoError;
class QWidget;

void ShowErrorBox(const QString& text, QWidget* parent = nullptr);

// The Russian text for a failed file operation: what failed, the file and the reason.
QString IoErrorText(const IoError& error);
