#pragma once
// The application object. Every event is delivered through it, so it is the last resort for a
// failure that escaped its command (each command catches its own, see RunCommand): it is shown
// in the error box and the program goes on in the state of that moment.

#include <QApplication>

class Application : public QApplication {
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
