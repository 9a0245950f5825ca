#pragma once
// The face the dialogs were designed for, and fitting their texts where the desktop's face is
// wider.

#include <QFont>
#include <utility>
#include <vector>

class QWidget;

// "MS Sans Serif" at 11 pixels, or faces of about its width before the desktop's sans serif.
QFont DesignedDialogFont();

// Condenses `window`'s font as far as the widest of `texts` needs: each pair is a widget and
// the width it may take (its size hint must fit). Nothing changes when every text fits.
void CondenseToFit(QWidget* window, const std::vector<std::pair<QWidget*, int>>& texts);

// The same for widgets that share no window of their own: each gets the one condensed font.
void CondenseEachToFit(const std::vector<std::pair<QWidget*, int>>& texts);
