#include "platform/dialogfont.h"

#include <QWidget>
#include <algorithm>
#include <functional>

namespace {

constexpr int kNarrowest = 50;  // per cent of the normal width

// Lowers the stretch until every text fits its room, `apply` putting each try on the widgets.
// A proportional guess is not enough: a check box's indicator and spacing keep their width,
// and hinting rounds each condensed glyph up to whole pixels.
void Condense(const std::vector<std::pair<QWidget*, int>>& texts,
              const std::function<void(int)>& apply) {
    int stretch = 100;
    while (stretch > kNarrowest) {
        int next = stretch;
        for (const auto& [widget, room] : texts) {
            // A group box tells the room its title needs only in its minimum size.
            const int needed =
                std::max(widget->sizeHint().width(), widget->minimumSizeHint().width());
            if (needed > room) {
                next = std::min({next, stretch * room / needed, stretch - 1});
            }
        }
        if (next == stretch) {
            return;
        }
        stretch = std::max(next, kNarrowest);
        apply(stretch);
    }
}

}  // namespace

QFont DesignedDialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans")});
    font.setPixelSize(11);
    return font;
}

void CondenseToFit(QWidget* window, const std::vector<std::pair<QWidget*, int>>& texts) {
    const QFont normal = window->font();
    Condense(texts, [&](int stretch) {
        QFont condensed = normal;
        condensed.setStretch(stretch);
        window->setFont(condensed);
    });
}

void CondenseEachToFit(const std::vector<std::pair<QWidget*, int>>& texts) {
    Condense(texts, [&](int stretch) {
        for (const auto& [widget, room] : texts) {
            QFont condensed = widget->font();
            condensed.setStretch(stretch);
            widget->setFont(condensed);
        }
    });
}
