#pragma once
// The program's message boxes: the error box (error icon, one OK button, a Russian text), the
// one way the program reports a failure to the user, and the few other boxes it shows. Texts
// join their lines with a line feed and a carriage return, in that order; a box shows each
// such pair as one line break. A box takes no keys until it has been clicked: it may come up
// while the user types, and the keys meant for the practice line must not answer it.

#include <QString>
#include <functional>

class IoError;
class QWidget;

void ShowErrorBox(const QString& text, QWidget* parent = nullptr);
// A box without an icon, with one OK button.
void ShowPlainBox(const QString& text, QWidget* parent = nullptr);
enum class Answer { Ok, Cancel };
// A question with the information icon and the buttons OK and Cancel; closing the box cancels.
Answer AskOkCancel(const QString& text, QWidget* parent = nullptr);
// The same with the question icon, for a question that decides what happens to a file.
Answer AskQuestion(const QString& text, QWidget* parent = nullptr);

// The text as a box shows it: every line feed + carriage return pair becomes one line break.
QString BoxText(const QString& text);

// The Russian text for a failed file operation: what failed, the file and the reason.
QString IoErrorText(const IoError& error);

// Shows the failure that is being handled in the error box; call it only inside a catch block.
void ShowCaughtFailure(QWidget* parent = nullptr);

// Runs one command (a menu command, a typed key, a timer tick, a start-up step) to its end. A
// failure ends the command there, is shown in the error box, and the program goes on with the
// state of that moment. False when the command failed.
bool RunCommand(const std::function<void()>& command, QWidget* parent = nullptr);
