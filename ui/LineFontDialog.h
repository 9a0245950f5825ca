#pragma once
// The dialog that chooses the practice line's font: a scalable fixed-pitch family, one of four
// styles, always 16 pt, no effects. It remembers its last confirmed choice as its own font and
// starts every opening from it; putting the font on the line is left to the caller.

#include <QDialog>
#include <QFont>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class TLineFontDialog : public QDialog {
    Q_OBJECT
  public:
    // The one size offered.
    static constexpr int kPointSize = 16;

    // What the font database tells about one family, as far as the choice cares.
    struct FamilyTraits {
        bool scalable = false;
        bool privateFamily = false;
        bool symbolOnly = false;     // no writing system but Symbol
        bool alias = false;          // the name stands for another family ("Monospace")
        bool fixedPitch = false;     // as the database reports it
        bool equalAdvances = false;  // the sample glyphs came out equally wide on screen
    };

    explicit TLineFontDialog(QWidget* parent = nullptr);

    // Shows the dialog modally. True when the user confirmed a choice, which is then
    // SelectedFont(); false leaves everything as it was.
    bool Execute();
    // The dialog's own font: the last confirmed choice, or the designed initial font before any.
    QFont SelectedFont() const { return font_; }
    // Makes `font` the dialog's own, so that the next opening starts from it.
    void StartFrom(const QFont& font) { font_ = font; }

    // Whether a family with these traits is offered.
    static bool Qualifies(const FamilyTraits& traits);
    // Asks the font database about `family`; the face is loaded only when the database alone
    // does not settle the question.
    static FamilyTraits TraitsOf(const QString& family);
    // The offered families, in the database's order, each named once without its foundry.
    static QStringList OfferedFamilies();
    // "Nimbus Mono PS [urw]" -> "Nimbus Mono PS": the name the user sees and the settings keep.
    static QString WithoutFoundry(const QString& family);
    // The family selected on opening: `current` when offered, else `resolved` (the face that
    // actually stands in for `current`) when offered, else the first offered; empty when none is.
    static QString InitialFamily(const QStringList& offered, const QString& current,
                                 const QString& resolved);

    QListWidget* FamilyList;
    QListWidget* StyleList;
    QListWidget* SizeList;
    QLabel* Sample;
    QPushButton* OkButton;
    QPushButton* CancelButton;

  private:
    void Prepare();
    QFont Chosen() const;
    void ShowChoice();

    QFont font_;
    QStringList families_;  // gathered on the first opening
    bool families_ready_ = false;
};
