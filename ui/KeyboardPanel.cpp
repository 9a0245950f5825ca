#include "ui/KeyboardPanel.h"

#include <QLabel>

#include <algorithm>

#include "platform/keyboardview.h"
#include "platform/text.h"

namespace {

// The gap to the labels above.
constexpr int kPanelGap = 4;
// The newest key of the running exercise is drawn in this colour.
const QColor kNewestKeyFill(0xFF, 0xC8, 0x3D);

}  // namespace

KeyboardPanel::KeyboardPanel(KeyboardLayout layout, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KeyboardPanel"));
    Keyboard1 = new KeyboardView(layout, this);
    Keyboard1->setObjectName(QStringLiteral("Keyboard1"));
    Keyboard1->FillByFingers();
    FingerLabel = new QLabel(this);
    FingerLabel->setObjectName(QStringLiteral("FingerLabel"));
    FingerLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    CourseLabel = new QLabel(this);
    CourseLabel->setObjectName(QStringLiteral("CourseLabel"));
    CourseLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    CourseLabel->setWordWrap(true);
    LearnLayout();
}

void KeyboardPanel::SetLayout(KeyboardLayout layout) {
    Keyboard1->SetLayout(layout);
    LearnLayout();
}

void KeyboardPanel::LearnLayout() {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::size_t>(code);
        chords_[c] = ChordFor(Keyboard1->Layout(), static_cast<std::uint8_t>(code));
        hints_[c] = chords_[c] ? ToQ(FingerHint(*chords_[c])) : QString();
    }
}

void KeyboardPanel::ShowNext(std::optional<std::uint8_t> next) {
    Keyboard1->Light(next ? chords_[*next] : std::nullopt);
    static const QString kNoFinger;
    const QString& finger = next ? hints_[*next] : kNoFinger;
    if (FingerLabel->text() != finger) {
        FingerLabel->setText(finger);
    }
}

void KeyboardPanel::ShowWrong(std::uint8_t pressed_evdev, std::optional<std::uint8_t> typed) {
    std::optional<std::size_t> pressed;
    if (pressed_evdev != 0) {
        pressed = BoardKeyIndex(pressed_evdev);
    }
    if (!pressed && typed && chords_[*typed]) {
        pressed = chords_[*typed]->key;
    }
    if (pressed) {
        Keyboard1->Flash(*pressed);
    }
}

void KeyboardPanel::ShowStatus(const ExerciseStatus& status) {
    Keyboard1->SetOpen(status.open);
    if (status.text.empty()) {
        CourseLabel->clear();
    } else {
        CourseLabel->setText(ToQ(status.text));
    }
    std::optional<std::size_t> newest_key;
    if (status.newest && chords_[*status.newest]) {
        newest_key = chords_[*status.newest]->key;
    }
    if (newest_key != newest_key_) {
        if (newest_key_) {
            Keyboard1->SetFill(*newest_key_,
                               KeyboardView::FingerColour(BoardKeys()[*newest_key_].finger));
        }
        if (newest_key) {
            Keyboard1->SetFill(*newest_key, kNewestKeyFill);
        }
        newest_key_ = newest_key;
    }
}

int KeyboardPanel::LayOut(int width, int height_room) {
    // Below the labels, as wide as the line; lower and narrower where the screen is low.
    const int line = FingerLabel->sizeHint().height();
    const int labels = line * 3;  // the finger, and two lines for the status
    const int room = height_room - kPanelGap - labels;
    const int keyboard_height = std::max(0, std::min(Keyboard1->heightForWidth(width), room));
    const int keyboard_width =
        std::min(width, keyboard_height * kBoardWidthQuarters / (4 * kBoardRows) + 2);
    const int panel_height = kPanelGap + keyboard_height + labels;
    resize(width, panel_height);
    Keyboard1->setGeometry((width - keyboard_width) / 2, kPanelGap, keyboard_width,
                           keyboard_height);
    // The finger's line only as wide as its longest text: a key repaints no more of it.
    int finger_width = 0;
    for (const std::string& hint : EveryFingerHint()) {
        finger_width =
            std::max(finger_width, FingerLabel->fontMetrics().horizontalAdvance(ToQ(hint)));
    }
    finger_width = std::min(width - 16, finger_width + 8);
    // Of a fixed size: its text changes with most keys, and a label of a fixed size asks its
    // parent for no new layout then.
    FingerLabel->setFixedSize(finger_width, line);
    FingerLabel->move((width - finger_width) / 2, kPanelGap + keyboard_height);
    CourseLabel->setGeometry(8, kPanelGap + keyboard_height + line, width - 16, 2 * line);
    return panel_height;
}
