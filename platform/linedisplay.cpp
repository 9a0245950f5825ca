/*
 * Shows one line of text in a style-drawn line edit panel and avoids laying it out again while its
 * leading characters turn into underscores one after another. setText asks TypedCells whether the
 * new text is the laid out line with such a run at its start; if so, only the cells between the
 * old and new count are repainted, else LayOut rebuilds the layout and the per-cell data.
 * paintEvent then draws from that data, with underscores in place of the first typed_ cells.
 * Anything that changes glyph sizes must go through LayOut first, since painting measures nothing
 * itself. Screen readers get the line through an accessible text interface.
 */
#include "platform/linedisplay.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The room a line edit leaves beside and above its text.
constexpr int kHorizontalMargin = 2;
// Ink of a glyph may reach this far past its cell.
constexpr int kInkOverhang = 2;

// The mark a caller puts in place of a character already typed; TypedCells counts how many of
// these a text begins with.
constexpr QChar kTyped = u'_';

// What a line edit shows for a text: control characters as spaces, so that no font draws them
// as boxes.
QString Shown(const QString& text) {
    // Characters are replaced one for one, so the result is as long as the text and a cell index
    // means the same in both. Tab (0x09) is kept.
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x09) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter) {
            c = u' ';
        }
    }
    return shown;
}

// The line gets no width, so the text is never wrapped and lineAt(0) holds all of it.
void LayOutOneLine(QTextLayout& layout, const QString& text, const QFont& font,
                   Qt::LayoutDirection direction) {
    layout.clearLayout();
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    // Without the cache the layout may drop its shaped glyphs after endLayout, and later draw and
    // glyphRuns calls would have to shape the text again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// Origin and paintEvent both use this option, so the text position and the clip come from the same
// contents rectangle.
QStyleOptionFrame PanelOption(const LineDisplay* display) {
    QStyleOptionFrame panel;
    panel.initFrom(display);
    panel.rect = display->contentsRect();
    panel.lineWidth = 0;
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    panel.features = QStyleOptionFrame::None;
    return panel;
}

// The display as a read-only text field: its text is the line.
class LineDisplayAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit LineDisplayAccessible(LineDisplay* display)
        : QAccessibleWidget(display, QAccessible::EditableText) {}

    // Assistive tools reach the text methods below only through this cast; other interface types
    // are left to the base class.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return Display()->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        return state;
    }

    // No selection and no caret: the line is only shown.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}

    // A negative end means the end of the line. Start is clamped first, so that it can be the
    // lower bound for end: on a line of 10, (8, 50) gives the last two characters and (12, -1)
    // gives an empty string.
    QString text(int start, int end) const override {
        const QString line = Display()->text();
        start = std::clamp(start, 0, static_cast<int>(line.size()));
        end = end < 0 ? static_cast<int>(line.size())
                      : std::clamp(end, start, static_cast<int>(line.size()));
        return line.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Display()->text().size()); }

    QRect characterRect(int offset) const override {
        const QFontMetrics metrics(Display()->font());
        const QString line = Display()->text();
        if (offset < 0 || offset >= line.size()) {
            return {};
        }
        const int x = kHorizontalMargin + metrics.horizontalAdvance(line.left(offset));
        const QRect local(x, (Display()->height() - metrics.height()) / 2,
                          metrics.horizontalAdvance(line.at(offset)), metrics.height());
        return QRect(Display()->mapToGlobal(local.topLeft()), local.size());
    }
    // Returns the first character whose right edge lies beyond the point. With characters 10 wide
    // the edges are 12, 22 and 32, so x = 25 gives 2. A point left of the text gives 0, one past
    // its end gives -1, and the height is ignored.
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = Display()->mapFromGlobal(point);
        const QFontMetrics metrics(Display()->font());
        const QString line = Display()->text();
        int x = kHorizontalMargin;
        for (int i = 0; i < line.size(); ++i) {
            x += metrics.horizontalAdvance(line.at(i));
            if (local.x() < x) {
                return i;
            }
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

  private:
    LineDisplay* Display() const { return static_cast<LineDisplay*>(widget()); }
};

// Returning nullptr leaves the object to Qt's other accessibility factories. The class name is
// checked before the cast, which does no check of its own.
QAccessibleInterface* MakeAccessible(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String("LineDisplay") && object != nullptr && object->isWidgetType()) {
        return new LineDisplayAccessible(static_cast<LineDisplay*>(object));
    }
    return nullptr;
}

}  // namespace

LineDisplay::LineDisplay(QWidget* parent) : QWidget(parent) {
    static std::once_flag installed;
    // The factory serves the whole process, so later displays must not install it again.
    std::call_once(installed, [] { QAccessible::installFactory(MakeAccessible); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Even an empty line needs its cell edges and heights before the first paint or size
    // calculation uses them.
    LayOut();
}

QSize LineDisplay::sizeHint() const {
    const QFontMetrics metrics(font());
    // With an x 7 wide and a font 12 high this gives 7 * 17 + 4 = 123 by 14 + 2 = 16.
    return {metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHorizontalMargin,
            std::max(metrics.height(), 14) + 2};
}

QSize LineDisplay::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.maxWidth() + 2 * kHorizontalMargin, metrics.height() + 2};
}

void LineDisplay::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    const QString before = text_;
    text_ = text;
    const int typed = TypedCells(text);
    if (typed >= 0) {
        // The count may go either way: from 3 to 4 and from 4 back to 3 both repaint cell 3 alone.
        const int first = std::min(typed, typed_);
        const int last = std::max(typed, typed_);
        typed_ = typed;
        update(CellsRect(first, last));
    } else {
        LayOut();
        update();
    }
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, before, text_);
        QAccessible::updateAccessibility(&event);
    }
}

// Returns how many leading cells are shown as underscores, or -1 when the text needs a new layout.
// For a laid out "cat", "_at" gives 1 if the underscore fits, while "_ot" gives -1. An underscore
// of the line's own that follows the typed ones is counted too, which is harmless as it looks the
// same.
int LineDisplay::TypedCells(const QString& text) const {
    if (text.size() != laid_out_.size()) {
        return -1;
    }
    const auto size = static_cast<int>(text.size());
    int typed = 0;
    while (typed < size && text.at(typed) == kTyped) {
        ++typed;
    }
    if (QStringView(text).mid(typed) != QStringView(laid_out_).mid(typed)) {
        return -1;
    }
    // An underscore of another width than the character it replaces would shift the rest of the
    // line, so the kept cell positions would no longer hold.
    for (int i = 0; i < typed; ++i) {
        if (laid_out_.at(i) != kTyped && !underscore_fits_[static_cast<std::size_t>(i)]) {
            return -1;
        }
    }
    return typed;
}

// Rebuilds everything from text_, including underscores typed so far. After a font change in
// mid-line those become part of laid_out_, so bringing a character back then takes a new layout.
void LineDisplay::LayOut() {
    ++layouts_;
    laid_out_ = text_;
    // Leading underscores of the line itself look the same as typed ones.
    typed_ = 0;
    while (typed_ < laid_out_.size() && laid_out_.at(typed_) == kTyped) {
        ++typed_;
    }
    const QString shown = Shown(text_);
    LayOutOneLine(layout_, shown, font(), layoutDirection());
    const QTextLine line = layout_.lineAt(0);
    ascent_ = line.ascent();
    const QFontMetrics metrics(font());
    text_height_ = std::max(qRound(line.ascent() + line.descent()), metrics.height());
    if (shown.isEmpty()) {
        text_height_ = metrics.height();
    }

    QTextLayout underscore;
    LayOutOneLine(underscore, QString(kTyped), font(), layoutDirection());
    const QList<QGlyphRun> runs = underscore.glyphRuns();
    underscore_ = runs.isEmpty() ? QGlyphRun() : runs.front();
    // Moved to zero so that paintEvent can place this one run at any cell by adding an offset.
    underscore_.setPositions({QPointF(0, 0)});
    const qreal underscore_width = underscore.lineAt(0).cursorToX(1);

    const auto size = static_cast<std::size_t>(shown.size());
    // Cell i lies between entries i and i + 1, hence one entry more than there are characters.
    cell_x_.resize(size + 1);
    cell_glyphs_.assign(size, {});
    underscore_fits_.assign(size, false);
    for (std::size_t i = 0; i <= size; ++i) {
        cell_x_[i] = line.cursorToX(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < size; ++i) {
        underscore_fits_[i] = !underscore_.isEmpty() &&
                              std::abs(cell_x_[i + 1] - cell_x_[i] - underscore_width) < 1e-6;
    }
}

QPointF LineDisplay::Origin() const {
    const QStyleOptionFrame panel = PanelOption(this);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    // The added 1 rounds the centring down the widget: 15 high text in a 20 high area starts 3
    // below its top, not 2.
    const int top = area.y() + (area.height() - text_height_ + 1) / 2;
    const QFontMetrics metrics(font());
    // The baseline stays where the font's own ascent puts it, whatever the line holds.
    return {static_cast<qreal>(area.x() + kHorizontalMargin),
            static_cast<qreal>(top - qRound(ascent_) + metrics.ascent())};
}

// Covers cells first up to but not including last, at full height, rounded outwards. With the
// origin at x = 2 and cells 8 wide, cells 3 to 4 span 26 to 34, and the overhang makes it 24 with
// a width of 12.
QRect LineDisplay::CellsRect(int first, int last) const {
    if (first >= last || cell_x_.empty()) {
        return {};
    }
    const qreal x = Origin().x();
    const int left = static_cast<int>(std::floor(x + cell_x_[static_cast<std::size_t>(first)]));
    const int right = static_cast<int>(std::ceil(x + cell_x_[static_cast<std::size_t>(last)]));
    return QRect(left - kInkOverhang, 0, right - left + 2 * kInkOverhang, height());
}

void LineDisplay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QStyleOptionFrame panel = PanelOption(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setClipRect(style()->subElementRect(QStyle::SE_LineEditContents, &panel, this),
                        Qt::IntersectClip);
    painter.setPen(palette().text().color());

    const QPointF origin = Origin();
    const QRect dirty = event->rect();
    if (typed_ == 0 && dirty.contains(CellsRect(0, static_cast<int>(cell_glyphs_.size())))) {
        // Nothing typed yet and all of it to draw: the line in one go, as laid out.
        layout_.draw(&painter, origin);
        return;
    }
    // The underscore run sits at zero and needs the baseline added; runs taken from the layout
    // already carry their positions within it and need only the origin.
    const QPointF baseline(0, ascent_);
    for (std::size_t i = 0; i < cell_glyphs_.size(); ++i) {
        const qreal left = origin.x() + cell_x_[i];
        const qreal right = origin.x() + cell_x_[i + 1];
        // A neighbour's ink may reach into the dirty part: cells next to it are drawn too.
        const qreal reach = right - left + kInkOverhang;
        // QRect::right() is the last pixel inside, hence the 1. For a dirty part from 24 to 35 and
        // cells 8 wide starting at x = 2, cells 1 to 5 are drawn.
        if (right + reach < dirty.left() || left - reach > dirty.right() + 1) {
            continue;
        }
        if (static_cast<int>(i) < typed_ && laid_out_.at(static_cast<int>(i)) != kTyped) {
            painter.drawGlyphRun(origin + baseline + QPointF(cell_x_[i], 0), underscore_);
        } else {
            for (const QGlyphRun& run : CellGlyphs(i)) {
                painter.drawGlyphRun(origin, run);
            }
        }
    }
}

const QList<QGlyphRun>& LineDisplay::CellGlyphs(std::size_t cell) const {
    std::optional<QList<QGlyphRun>>& glyphs = cell_glyphs_[cell];
    // Filled on first use and kept until LayOut clears it. The optional tells a cell not yet asked
    // for from one that has no glyphs.
    if (!glyphs) {
        glyphs = layout_.glyphRuns(static_cast<int>(cell), 1);
    }
    return *glyphs;
}

void LineDisplay::changeEvent(QEvent* event) {
    switch (event->type()) {
        // These change glyph sizes or places, so the cell data must be rebuilt before the repaint;
        // palette and enabled changes affect only colours.
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::StyleChange:
            LayOut();
            update();
            break;
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
            update();
            break;
        default:
            break;
    }
    QWidget::changeEvent(event);
}
