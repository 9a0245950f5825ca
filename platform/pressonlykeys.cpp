#include "platform/pressonlykeys.h"

#include <xcb/xcb.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstdlib>

namespace {

xcb_connection_t* XServer() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

PressOnlyKeys::PressOnlyKeys(QWidget* window) : QObject(window), window_(window) {
    if (XServer() == nullptr) {
        return;
    }
    window->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // The event loop has run what came in (the press and its painting) and is about to wait:
    // the stamp went out before it, so property notes may come again.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] {
                if (press_being_stamped_) {
                    press_being_stamped_ = false;
                    Select(Flush::Now);
                }
            });
}

PressOnlyKeys::~PressOnlyKeys() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool PressOnlyKeys::nativeEventFilter(const QByteArray&, void* message, qintptr*) {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_KEY_PRESS && qt_mask_ != 0 &&
        reinterpret_cast<const xcb_key_press_event_t*>(event)->event == window_id_) {
        press_being_stamped_ = true;
        // Qt sends it with the stamp: it writes to the X server once it has handled the press.
        Select(Flush::WithQt);
    }
    return false;
}

bool PressOnlyKeys::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            ReadOwnMask();
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // A key without Alt also ends a wait for an Alt that was let go where this window
            // did not see it (another window had the keyboard by then).
            alt_held_ = key->key() == Qt::Key_Alt || key->modifiers().testFlag(Qt::AltModifier);
            Select(Flush::Now);
            break;
        }
        case QEvent::KeyRelease:
            if (static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Alt) {
                alt_held_ = false;
                Select(Flush::Now);
            }
            break;
        default:
            break;
    }
    return false;
}

void PressOnlyKeys::ReadOwnMask() {
    // The X window exists by now, made with Qt's own mask. Qt makes it anew (with that mask)
    // when it recreates the window, so it is read at every showing; at a showing again (after
    // a minimise) it is still this class's, with the two kinds of events Qt asks for left out.
    qt_mask_ = 0;
    xcb_connection_t* x_server = XServer();
    window_id_ = static_cast<unsigned>(window_->winId());
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        x_server, xcb_get_window_attributes(x_server, window_id_), nullptr);
    if (attributes == nullptr) {
        return;
    }
    selected_ = attributes->your_event_mask;
    qt_mask_ = selected_ | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    Select(Flush::Now);
}

void PressOnlyKeys::Select(Flush flush) {
    if (qt_mask_ == 0) {
        return;
    }
    quint32 mask = qt_mask_;
    if (!alt_held_) {
        mask &= ~quint32{XCB_EVENT_MASK_KEY_RELEASE};
    }
    if (press_being_stamped_) {
        mask &= ~quint32{XCB_EVENT_MASK_PROPERTY_CHANGE};
    }
    if (mask == selected_) {
        return;
    }
    xcb_connection_t* x_server = XServer();
    xcb_change_window_attributes(x_server, window_id_, XCB_CW_EVENT_MASK, &mask);
    if (flush == Flush::Now) {
        xcb_flush(x_server);
    }
    selected_ = mask;
}
