#include "platform/pressonlykeys.h"

#include <xcb/xcb.h>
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
    window->installEventFilter(this);
}

bool PressOnlyKeys::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show: {
            // The X window exists by now, made with Qt's own mask; it is made anew (with
            // releases) whenever Qt recreates it, so read it at every showing.
            event_mask_ = 0;
            xcb_connection_t* x_server = XServer();
            if (x_server == nullptr) {
                break;
            }
            const auto window = static_cast<xcb_window_t>(window_->winId());
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                x_server, xcb_get_window_attributes(x_server, window), nullptr);
            if (attributes != nullptr) {
                event_mask_ = attributes->your_event_mask;
                std::free(attributes);
                selected_ = Releases::Wanted;
                Select(Releases::LeftOut);
            }
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->key() == Qt::Key_Alt) {
                Select(Releases::Wanted);
            } else if (!key->modifiers().testFlag(Qt::AltModifier)) {
                // Alt was let go where this window did not see it (another window had the
                // keyboard by then): the next key without Alt ends the wait for it.
                Select(Releases::LeftOut);
            }
            break;
        }
        case QEvent::KeyRelease:
            if (static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Alt) {
                Select(Releases::LeftOut);
            }
            break;
        default:
            break;
    }
    return false;
}

void PressOnlyKeys::Select(Releases releases) {
    xcb_connection_t* x_server = XServer();
    if (releases == selected_ || event_mask_ == 0 || x_server == nullptr) {
        return;
    }
    const quint32 mask = releases == Releases::Wanted
                             ? event_mask_ | XCB_EVENT_MASK_KEY_RELEASE
                             : event_mask_ & ~quint32{XCB_EVENT_MASK_KEY_RELEASE};
    xcb_change_window_attributes(x_server, static_cast<xcb_window_t>(window_->winId()),
                                 XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x_server);
    selected_ = releases;
}
