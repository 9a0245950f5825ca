#pragma once
// Keeps key releases away from a window that reads keys on their press. Under X each release is
// one more event the server sends: it wakes Qt's event reader and then the GUI thread, as many
// wake-ups as the press itself, for nothing. So the window's X event mask leaves releases out,
// except while Alt is held: the menu bar takes the keyboard on Alt's release.
//
// Only the X event mask is touched; on other platforms (Wayland, offscreen) nothing changes.
// Windows of their own (dialogs, menus) keep their releases.

#include <QObject>

class QWidget;

class PressOnlyKeys : public QObject {
  public:
    // Watches `window` (a top-level widget) from its first showing on; owned by it.
    explicit PressOnlyKeys(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Releases { Wanted, LeftOut };
    void Select(Releases releases);

    QWidget* window_;
    // The window's own event mask, read at its showing; 0 until then or when not under X.
    quint32 event_mask_ = 0;
    Releases selected_ = Releases::Wanted;
};
