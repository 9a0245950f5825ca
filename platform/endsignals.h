#pragma once
// The system's requests to end (SIGTERM at logout or shutdown, SIGHUP when the session or the
// terminal goes, SIGINT) turned into an orderly end on the window's thread: the handler only
// writes a byte to a socket, which the event loop watches. What the end does is the caller's.

#include <QObject>

#include <functional>

class QSocketNotifier;

class EndSignals : public QObject {
  public:
    // `end` runs on the window's thread, once, at the first of the signals.
    explicit EndSignals(std::function<void()> end, QObject* parent = nullptr);
    ~EndSignals() override;

  private:
    std::function<void()> end_;
    QSocketNotifier* notifier_ = nullptr;
};
