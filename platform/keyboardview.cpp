#include "platform/keyboardview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace {

constexpr int kDefaultUnit = 34;  // pixels a key takes with its gap, when nothing else decides
constexpr qreal kGap = 0.1;       // of a key, between two keys
constexpr qreal kRadius = 0.12;   // of a key, at its corners

const QColor kLitFill(0x1F, 0x4E, 0xA8);
const QColor kFlashFill(0xD0, 0x1C, 0x1C);
const QColor kGreyFill(0xE4, 0xE4, 0xE4);
const QColor kGreyText(0xA8, 0xA8, 0xA8);
const QColor kFunctionFill(0xD6, 0xD6, 0xD6);
const QColor kBorder(0x70, 0x70, 0x70);

QString Caption(std::uint8_t code) {
    return ToQ(std::string(1, static_cast<char>(code)));
}

}  // namespace

KeyboardView::KeyboardView(KeyboardLayout layout, QWidget* parent)
    : QWidget(parent),
      layout_(layout),
      fills_(BoardKeys().size(), kFunctionFill),
      pictures_(BoardKeys().size()) {
    // Every pixel is drawn here: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("Keyboard"));
    setAccessibleName(QStringLiteral("Клавиатура"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    flash_timer_.setSingleShot(true);
    flash_timer_.setInterval(kFlashMs);
    connect(&flash_timer_, &QTimer::timeout, this, [this] {
        if (flashed_) {
            const std::size_t was = *flashed_;
            flashed_.reset();
            UpdateKey(was);
        }
    });
}

void KeyboardView::SetLayout(KeyboardLayout layout) {
    if (layout != layout_) {
        layout_ = layout;
        ForgetPictures();
        update();
    }
}

QColor KeyboardView::FingerColour(Finger finger) {
    // Mirror images share a hue, so the hands read alike; light enough for black captions.
    static const std::array<QColor, 9> kColours = {
        QColor(0xF4, 0xB6, 0xC2), QColor(0xF9, 0xD9, 0x9A), QColor(0xB9, 0xE3, 0xA8),
        QColor(0xA9, 0xD2, 0xF2), QColor(0xC9, 0xBC, 0xEE), QColor(0xB9, 0xE3, 0xA8),
        QColor(0xF9, 0xD9, 0x9A), QColor(0xF4, 0xB6, 0xC2), QColor(0xEE, 0xEE, 0xEE),
    };
    return kColours[static_cast<std::size_t>(finger)];
}

void KeyboardView::FillByFingers() {
    const auto keys = BoardKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        fills_[i] =
            keys[i].role == KeyRole::Function ? kFunctionFill : FingerColour(keys[i].finger);
    }
    ForgetPictures();
    update();
}

void KeyboardView::SetFill(std::size_t index, const QColor& colour) {
    if (fills_[index] != colour) {
        fills_[index] = colour;
        pictures_[index] = {};
        UpdateKey(index);
    }
}

void KeyboardView::Light(const std::optional<KeyChord>& chord) {
    if (chord == lit_) {
        return;
    }
    UpdateChord(lit_);
    lit_ = chord;
    UpdateChord(lit_);
}

void KeyboardView::Flash(std::size_t index) {
    if (flashed_ && *flashed_ != index) {
        UpdateKey(*flashed_);
    }
    flashed_ = index;
    UpdateKey(index);
    flash_timer_.start();
}

void KeyboardView::SetOpen(const std::optional<CharClass>& open) {
    if (open != open_) {
        open_ = open;
        update();
    }
}

bool KeyboardView::Greyed(std::size_t index) const {
    const BoardKey& key = BoardKeys()[index];
    if (!open_) {
        return false;
    }
    if (key.role == KeyRole::LeftShift || key.role == KeyRole::RightShift) {
        // Open while some open character is typed with Shift.
        const auto keys = BoardKeys();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const KeyCap cap = CapOf(layout_, keys[i]);
            if (keys[i].role == KeyRole::Char && cap.shifted != cap.plain &&
                open_->Contains(cap.shifted)) {
                return false;
            }
        }
        return true;
    }
    if (key.role != KeyRole::Char) {
        return false;
    }
    const KeyCap cap = CapOf(layout_, key);
    return !open_->Contains(cap.plain) && !open_->Contains(cap.shifted);
}

qreal KeyboardView::Unit() const {
    // The whole keyboard within the widget, as wide as fits at the height it has.
    const qreal by_width = width() * 4.0 / kBoardWidthQuarters;
    const qreal by_height = height() / static_cast<qreal>(kBoardRows);
    return std::max<qreal>(1, std::min(by_width, by_height));
}

QPointF KeyboardView::Origin() const {
    const qreal unit = Unit();
    return {(width() - unit * kBoardWidthQuarters / 4.0) / 2, (height() - unit * kBoardRows) / 2};
}

QRect KeyboardView::KeyRect(std::size_t index) const {
    return PlacesNow().keys[index];
}

const KeyboardView::Places& KeyboardView::PlacesNow() const {
    if (places_.size == size()) {
        return places_;
    }
    // The places depend on the size alone: the layout, the font and the scale change only what
    // is drawn inside them.
    const auto keys = BoardKeys();
    const qreal unit = Unit();
    const QPointF origin = Origin();
    places_.size = size();
    places_.keys.clear();
    places_.keys.reserve(keys.size());
    places_.room = QRegion(rect());
    for (const BoardKey& key : keys) {
        const QRectF box(origin.x() + key.left * unit / 4, origin.y() + key.row * unit,
                         key.width * unit / 4, unit);
        // Whole pixels around the key; its outline lies inside, in its share of the gap.
        places_.keys.push_back(box.toAlignedRect());
        places_.room -= places_.keys.back();
    }
    places_.shown.assign(places_.keys.begin(), places_.keys.end());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t later = i + 1; later < keys.size(); ++later) {
            if (places_.keys[later].intersects(places_.keys[i])) {
                places_.shown[i] -= places_.keys[later];
            }
        }
    }
    return places_;
}

int KeyboardView::heightForWidth(int width) const {
    return static_cast<int>(width * 4.0 / kBoardWidthQuarters * kBoardRows);
}

QSize KeyboardView::sizeHint() const {
    return {kDefaultUnit * kBoardWidthQuarters / 4, kDefaultUnit * kBoardRows};
}

QRegion KeyboardView::TakePainted() {
    QRegion painted = painted_;
    painted_ = QRegion();
    return painted;
}

void KeyboardView::UpdateKey(std::size_t index) {
    // Where a neighbour is drawn over the key, the key's look does not show.
    update(PlacesNow().shown[index]);
}

void KeyboardView::UpdateChord(const std::optional<KeyChord>& chord) {
    if (chord) {
        UpdateKey(chord->key);
        if (chord->shift) {
            UpdateKey(*chord->shift);
        }
    }
}

void KeyboardView::resizeEvent(QResizeEvent* event) {
    ForgetPictures();
    QWidget::resizeEvent(event);
}

void KeyboardView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        ForgetPictures();
        update();
    }
    QWidget::changeEvent(event);
}

void KeyboardView::ForgetPictures() {
    for (auto& looks : pictures_) {
        looks = {};
    }
}

KeyboardView::Look KeyboardView::LookOf(std::size_t index) const {
    if (flashed_ == index) {
        return kFlashed;
    }
    if (lit_ && (lit_->key == index || lit_->shift == index)) {
        return kLit;
    }
    return Greyed(index) ? kGreyed : kPlain;
}

const QImage& KeyboardView::Picture(std::size_t index, Look look) {
    QImage& picture = pictures_[index][look];
    if (picture.isNull()) {
        const QRect area = KeyRect(index);
        const qreal ratio = devicePixelRatioF();
        // Opaque and in the window's own format, so showing it is a plain copy.
        picture = QImage(area.size() * ratio, QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        picture.fill(palette().window().color());
        QPainter painter(&picture);
        painter.setFont(font());
        DrawKey(painter, index, look, QRectF(QPointF(0, 0), QSizeF(area.size())));
    }
    return picture;
}

void KeyboardView::paintEvent(QPaintEvent* event) {
    painted_ += event->region();
    QPainter painter(this);
    if (!drawn_) {
        // The window's first frame goes out without the keys: drawing them the first time takes
        // a few dozen milliseconds (the captions' sizes of the font are made then), and the
        // practice line should not wait for that. They follow at once.
        painter.fillRect(event->rect(), palette().window());
        if (!draw_queued_) {
            draw_queued_ = true;
            QTimer::singleShot(0, this, [this] {
                drawn_ = true;
                update();
            });
        }
        return;
    }
    // Pictures drawn for a screen of another scale are drawn again.
    const qreal ratio = devicePixelRatioF();
    if (ratio != pictures_ratio_) {
        ForgetPictures();
        pictures_ratio_ = ratio;
    }
    // The room around the keys; the keys themselves are their pictures, in their order, for
    // where two keys' whole pixels overlap: a key whose shown part is outside the region is
    // left out, as the later keys would cover all of it the region holds.
    const Places& places = PlacesNow();
    const QRegion& region = event->region();
    if (places.room.intersects(region)) {
        for (const QRect& r : places.room.intersected(region)) {
            painter.fillRect(r, palette().window());
        }
    }
    const QRect bounds = event->rect();
    for (std::size_t i = 0; i < places.keys.size(); ++i) {
        const QRect& area = places.keys[i];
        if (area.intersects(bounds) && region.intersects(places.shown[i])) {
            painter.drawImage(area.topLeft(), Picture(i, LookOf(i)));
        }
    }
}

void KeyboardView::DrawKey(QPainter& painter, std::size_t index, Look look,
                           const QRectF& area) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = Unit();
    const qreal gap = unit * kGap;
    QFont big = font();
    big.setPixelSize(std::max(6, static_cast<int>(unit * 0.38)));
    QFont small = font();
    small.setPixelSize(std::max(6, static_cast<int>(unit * 0.26)));
    const BoardKey& key = BoardKeys()[index];
    const QRectF box = area.adjusted(gap / 2 + 1, gap / 2 + 1, -gap / 2 - 1, -gap / 2 - 1);
    QColor fill = fills_[index];
    QColor text = Qt::black;
    switch (look) {
        case kFlashed:
            fill = kFlashFill;
            text = Qt::white;
            break;
        case kLit:
            fill = kLitFill;
            text = Qt::white;
            break;
        case kGreyed:
            fill = kGreyFill;
            text = kGreyText;
            break;
        case kPlain:
        case kLooks:
            break;
    }
    const bool strong = look == kLit || look == kFlashed;
    painter.setPen(QPen(strong ? fill.darker(150) : kBorder, strong ? 2 : 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, unit * kRadius, unit * kRadius);
    painter.setPen(text);
    const QRectF inner = box.adjusted(unit * 0.12, unit * 0.06, -unit * 0.12, -unit * 0.06);
    if (key.caption) {
        painter.setFont(small);
        painter.drawText(inner, Qt::AlignCenter, QString::fromUtf8(key.caption));
    } else if (key.role == KeyRole::Char) {
        const KeyCap cap = CapOf(layout_, key);
        const QString plain = Caption(cap.plain);
        const QString shifted = Caption(cap.shifted);
        if (plain.at(0).isLetter()) {
            // Letters show their capital, as printed on the keys.
            painter.setFont(big);
            painter.drawText(inner, Qt::AlignCenter, shifted);
        } else {
            painter.setFont(small);
            painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, shifted);
            painter.setFont(big);
            painter.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, plain);
        }
    }
    if (key.home_mark) {
        const qreal w = unit * 0.3;
        const QRectF mark(box.center().x() - w / 2, box.bottom() - unit * 0.16, w, unit * 0.05);
        painter.fillRect(mark, text);
    }
}
