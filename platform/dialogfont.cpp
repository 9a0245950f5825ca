#include "platform/dialogfont.h"

#include <QWidget>
#include <algorithm>

QFont DesignedDialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans")});
    font.setPixelSize(11);
    return font;
}

void CondenseToFit(QWidget* window, const std::vector<std::pair<QWidget*, int>>& texts) {
    int stretch = 100;
    for (const auto& [widget, room] : texts) {
        const int needed = widget->sizeHint().width();
        if (needed > room) {
            stretch = std::min(stretch, 100 * room / needed);
        }
    }
    if (stretch == 100) {
        return;
    }
    QFont condensed = window->font();
    condensed.setStretch(std::max(stretch, 50));
    window->setFont(condensed);
}
