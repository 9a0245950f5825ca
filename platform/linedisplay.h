#pragma once
// The practice line's display: a one-line, frameless, read-only text drawn as a disabled line
// edit draws it, in the widget's font and its palette's disabled colours.
//
// Typing turns the line's characters into "_" from the left, one at a time. The display keeps
// the line it last laid out and draws the typed cells as underscores over it, so a keystroke
// neither lays out nor shapes the line again and only the cell that changed is repainted. Any
// other new text (a new line, a message) is laid out anew.
//
// For assistive technology it is a read-only text field whose text is the line.

#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <optional>
#include <vector>

class LineDisplay : public QWidget {
    Q_OBJECT
  public:
    explicit LineDisplay(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void clear() { setText(QString()); }
    // Never framed; asked for by those that check it.
    bool hasFrame() const { return false; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How many times the line has been laid out: for tests of the keystroke path.
    int Layouts() const { return layouts_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Lays `text_` out whole; its leading underscores count as typed.
    void LayOut();
    // The cells of the laid-out line that `text` shows as typed, when it differs from it only
    // in more of its leading cells turned into "_" (and those draw as wide as before); -1 else.
    int TypedCells(const QString& text) const;
    // Cells `first` to `last` - 1 of the laid-out line, the whole height, with room for ink
    // that reaches past a cell's edges.
    QRect CellsRect(int first, int last) const;
    // Where the layout is drawn: as a line edit places its text in a rectangle of our size.
    QPointF Origin() const;
    const QList<QGlyphRun>& CellGlyphs(std::size_t cell) const;

    QString text_;
    QString laid_out_;  // the text the layout holds
    int typed_ = 0;     // its leading cells drawn as "_"
    QTextLayout layout_;
    int text_height_ = 0;        // of the laid-out line, as a line edit reckons it
    qreal ascent_ = 0;           // of the laid-out line
    std::vector<qreal> cell_x_;  // each cell's left edge in the layout, then the end
    // Each cell's glyphs, where the layout has them; asked of the layout when a cell is first
    // drawn on its own, since a new line is drawn whole.
    mutable std::vector<std::optional<QList<QGlyphRun>>> cell_glyphs_;
    std::vector<bool> underscore_fits_;  // "_" is exactly as wide as the cell
    QGlyphRun underscore_;               // "_" in the line's font, at x 0 on the baseline
    int layouts_ = 0;
};
