#pragma once
// Where a control draws its caption and how wide the caption comes out, read from the style and
// the widget's own font, for the tests that captions fit and controls do not overlap.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace uitest {

struct CaptionPlace {
    QString text;
    QRect place;  // in the control's coordinates
    int width = 0;
};

// The caption of a label, check box, button or group box; an empty text for anything else.
inline CaptionPlace CaptionOf(const QWidget* w) {
    CaptionPlace caption;
    const QStyle* style = w->style();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        caption.text = label->text();
        caption.place = label->contentsRect();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        caption.text = button->text();
        const auto contents = qobject_cast<const QCheckBox*>(w) ? QStyle::SE_CheckBoxContents
                                                                : QStyle::SE_PushButtonContents;
        caption.place = style->subElementRect(contents, &option, button);
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        // The style places the title where its text fits; what counts is that the place lies
        // inside the box.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        caption.text = group->title();
        caption.place =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group)
                .intersected(group->rect().adjusted(1, 0, -1, 0));
    }
    caption.width = w->fontMetrics().horizontalAdvance(caption.text);
    return caption;
}

}  // namespace uitest
