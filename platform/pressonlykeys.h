#pragma once
// Keeps a window that reads keys on their press from hearing anything else of a key. Under X
// each event the server sends wakes Qt's event reader and then, often, the GUI thread. Besides
// the press itself a key brings its release, and, under a window manager that does not give
// the window a time-stamp window of its own (openbox, or none at all), a note that the
// window's user-time property changed, since Qt stamps the window with the time of every
// press. Neither is of use to the window:
//   - the window's X event mask leaves releases out, except while Alt is held: the menu bar
//     takes the keyboard on Alt's release;
//   - property notes are left out from just before Qt handles a key press until the event
//     loop is next about to wait, so the stamp's note never comes. A change the window manager
//     makes to the window in that span (usually a fraction of a millisecond) goes unheard
//     until its next change; Qt reads the whole state at each.
//
// Only the X event mask is touched; on other platforms (Wayland, offscreen) nothing changes.
// Windows of their own (dialogs, menus) keep Qt's mask.

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

class PressOnlyKeys : public QObject, public QAbstractNativeEventFilter {
  public:
    // Watches `window` (a top-level widget) from its first showing on; owned by it.
    explicit PressOnlyKeys(QWidget* window);
    ~PressOnlyKeys() override;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ReadOwnMask();
    enum class Flush { Now, WithQt };
    // Asks the X server for Qt's mask less what is not wanted at this moment.
    void Select(Flush flush);

    QWidget* window_;
    unsigned window_id_ = 0;
    // Qt's own mask for the window, read at its showing; 0 until then or when not under X.
    quint32 qt_mask_ = 0;
    quint32 selected_ = 0;
    bool alt_held_ = false;
    bool press_being_stamped_ = false;
};
