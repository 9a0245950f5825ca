#pragma once
// The keyboard drawn on screen, one drawing for the whole program: every key of the main block
// by its physical place (core/keyboardmap.h), captioned in the chosen layout, each key filled
// in a colour its owner gives (the finger that types it, or an error rate), with the home-row
// marks. On top of the fills it can light the keys of the next character, flash a key for a
// moment and grey the keys that are locked. Changing one of those repaints only the keys whose
// look changes, and a key's picture in each of its looks is drawn once and kept, so a key press
// only copies the pictures of the keys that change.

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "core/charclass.h"
#include "core/keyboardmap.h"

class KeyboardView : public QWidget {
    Q_OBJECT
  public:
    explicit KeyboardView(KeyboardLayout layout, QWidget* parent = nullptr);

    void SetLayout(KeyboardLayout layout);
    KeyboardLayout Layout() const { return layout_; }

    // Each key in the colour of the finger that types it.
    void FillByFingers();
    // Key `index` (into BoardKeys()) in `colour`.
    void SetFill(std::size_t index, const QColor& colour);
    QColor Fill(std::size_t index) const { return fills_[index]; }
    static QColor FingerColour(Finger finger);

    // Lights the keys of `chord` (the key and its Shift); nothing lit for none.
    void Light(const std::optional<KeyChord>& chord);
    std::optional<KeyChord> Lit() const { return lit_; }
    // Draws key `index` red for kFlashMs.
    void Flash(std::size_t index);
    std::optional<std::size_t> Flashed() const { return flashed_; }
    static constexpr int kFlashMs = 300;
    // While set, the character keys whose characters are not in `open` (the space bar always
    // open) are drawn greyed; nothing: none greyed.
    void SetOpen(const std::optional<CharClass>& open);
    bool Greyed(std::size_t index) const;

    // Where key `index` is drawn.
    QRect KeyRect(std::size_t index) const;
    // The height the keyboard needs at `width`.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    // What has been painted since the last call: for tests of what a change repaints.
    QRegion TakePainted();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    enum Look { kPlain, kLit, kFlashed, kGreyed, kLooks };
    Look LookOf(std::size_t index) const;
    // The picture of key `index` in `look`, as large as KeyRect, drawn when first asked for.
    const QImage& Picture(std::size_t index, Look look);
    void DrawKey(QPainter& painter, std::size_t index, Look look, const QRectF& area) const;
    // Drops the kept pictures: of every key, or of one.
    void ForgetPictures();

    void UpdateKey(std::size_t index);
    void UpdateChord(const std::optional<KeyChord>& chord);
    qreal Unit() const;  // one key's width
    QPointF Origin() const;

    // Where the keys are drawn and the room around them, for one size of the widget: worked out
    // when first asked for at a new size, so that a paint only looks them up.
    struct Places {
        QSize size{-1, -1};
        std::vector<QRect> keys;  // KeyRect of each key
        // Of each key, the part that shows: the whole pixels at a key's edge are shared with its
        // neighbour, and the later key is drawn over the earlier one there.
        std::vector<QRegion> shown;
        QRegion room;  // the widget less the keys
    };
    const Places& PlacesNow() const;

    KeyboardLayout layout_;
    std::vector<QColor> fills_;
    std::optional<KeyChord> lit_;
    std::optional<std::size_t> flashed_;
    std::optional<CharClass> open_;
    QTimer flash_timer_;
    bool drawn_ = false;  // the keys have been drawn once
    bool draw_queued_ = false;
    std::vector<std::array<QImage, kLooks>> pictures_;
    qreal pictures_ratio_ = 0;  // the device pixel ratio the pictures are drawn for
    mutable Places places_;
    QRegion painted_;
};
