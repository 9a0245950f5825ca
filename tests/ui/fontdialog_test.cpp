// The dialog that chooses the practice line's font: which families it offers, the one size, no
// effects, the starting selection and its memory of confirmed choices.

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "platform/application.h"
#include "platform/fixedpitch.h"
#include "tests/ui/ui_support.h"
#include "ui/LineFontDialog.h"

namespace {

const QString kRecommended = QStringLiteral("Lucida Console");

// Keeps the rows in list order, so comparing the result with another list checks the order as well
// as the content.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

// Gives an empty string when no row is current, so a comparison fails plainly where reading a null
// item would crash.
QString CurrentText(const QListWidget* list) {
    return list->currentItem() ? list->currentItem()->text() : QString();
}

// Whether the font database lists `family`, under any foundry.
bool Listed(const QString& family) {
    // Qt adds a foundry in brackets when a family name is shared. The " [" matters: "Nimbus Mono
    // PS" matches "Nimbus Mono PS [urw]", but "DejaVu Sans" does not match "DejaVu Sans Mono".
    for (const QString& listed : QFontDatabase::families()) {
        if (listed == family || listed.startsWith(family + " [")) {
            return true;
        }
    }
    return false;
}

// Opens `dialog` with Execute and lets `act` work on it while it is shown modally. Whatever
// `act` does, or fails to do, the dialog is closed afterwards so Execute always returns.
bool Drive(TLineFontDialog& dialog, const std::function<void(TLineFontDialog&)>& act) {
    // The timer is set before Execute but can fire only once an event loop runs, which is the
    // dialog's own. The references stay valid because Drive is still waiting in Execute at that
    // moment.
    QTimer::singleShot(0, &dialog, [&dialog, &act] {
        QWidget* modal = QApplication::activeModalWidget();
        // A failing QCOMPARE returns from the function it stands in. The inner lambda confines
        // that return, so the closing step below still runs after a failure here.
        [&] {
            QCOMPARE(modal, static_cast<QWidget*>(&dialog));
            act(dialog);
        }();
        // Does nothing if `act` has already closed the dialog through a button or key. Otherwise
        // it ends with -1, which is neither QDialog::Accepted (1) nor QDialog::Rejected (0).
        if (dialog.isVisible()) {
            dialog.done(-1);
        }
    });
    return dialog.Execute();
}

// Needs exactly one row with this text. On a mismatch the test is marked failed, but only Select
// returns: the calling lambda carries on with the old selection.
void Select(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    list->setCurrentItem(found.front());
}

}  // namespace

// QtTest pairs each slot with the one of the same name ending in _data: the latter fills a table,
// and the former then runs once per row. Slots without such a partner run once.
class FontDialogTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before every test function and again for each data row, so a choice confirmed in one
    // row cannot become the starting selection of the next.
    void init() { dialog_ = new TLineFontDialog; }
    void cleanup() {
        delete dialog_;
        dialog_ = nullptr;
    }

    // What the font database and the faces say of a family decides whether the dialog lists
    // it: one row for each thing that lets a family in or keeps it out.
    void whatAFamilyIsDecidesTheList_data() {
        // `trait` names the condition has_trait must confirm before the dialog is opened; `listed`
        // is what the dialog is then expected to do with that family.
        QTest::addColumn<QString>("family");  // empty: the first family of the database with it
        QTest::addColumn<QString>("trait");
        QTest::addColumn<bool>("listed");
        QTest::newRow("fixed pitch") << "DejaVu Sans Mono"
                                     << "fixed pitch" << true;
        QTest::newRow("measured equally wide") << "Noto Sans Mono"
                                               << "measured equally wide" << true;
        QTest::newRow("proportional") << "DejaVu Sans"
                                      << "proportional" << false;
        QTest::newRow("bitmap") << ""
                                << "bitmap" << false;
        QTest::newRow("private") << ""
                                 << "private" << false;
        QTest::newRow("symbol only") << "Standard Symbols PS"
                                     << "symbol only" << false;
        QTest::newRow("alias") << "Monospace"
                               << "alias" << false;
    }
    void whatAFamilyIsDecidesTheList() {
        QFETCH(QString, family);
        QFETCH(QString, trait);
        QFETCH(bool, listed);
        const auto has_trait = [&trait](const QString& name) {
            const TLineFontDialog::FamilyTraits t = TLineFontDialog::TraitsOf(name);
            if (trait == "fixed pitch") {
                return t.fixedPitch;
            }
            if (trait == "measured equally wide") {
                // Excluding fixedPitch leaves the measured widths as the only thing that can let
                // the family in; otherwise this row would repeat the one for fixed pitch.
                return !t.fixedPitch && t.equalAdvances;
            }
            if (trait == "proportional") {
                // Scalable is demanded as well, so a bitmap family cannot stand in here and be
                // kept out for that other reason.
                return t.scalable && !t.fixedPitch && !t.equalAdvances;
            }
            if (trait == "bitmap") {
                return !t.scalable;
            }
            if (trait == "private") {
                return t.privateFamily;
            }
            // Any text not handled above is taken as "alias", so a row with a new trait needs its
            // own branch before this line.
            return trait == "symbol only" ? t.symbolOnly : t.alias;
        };
        if (family.isEmpty()) {
            // Takes the first match in database order. If nothing matches, `family` stays empty
            // and the row is skipped below.
            for (const QString& candidate : QFontDatabase::families()) {
                if (has_trait(candidate)) {
                    family = candidate;
                    break;
                }
            }
        }
        // fontconfig answers for the alias whatever is installed.
        if (family.isEmpty() || (trait != "alias" && !Listed(family))) {
            QSKIP("no such family here");
        }
        // Makes sure the family really has the trait on this machine, so that a row cannot pass
        // for some other reason.
        QVERIFY2(has_trait(family), qPrintable(family));
        Drive(*dialog_, [&](TLineFontDialog& d) {
            // A name taken from the database may carry a foundry, while the dialog's rows are
            // looked up without one: "Nimbus Mono PS [urw]" is sought as "Nimbus Mono PS".
            QCOMPARE(Texts(d.FamilyList).contains(TLineFontDialog::WithoutFoundry(family)), listed);
        });
    }

    void withoutFoundry_data() {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("family");
        QTest::newRow("foundry") << "Nimbus Mono PS [urw]"
                                 << "Nimbus Mono PS";
        // The space before the closing bracket belongs to the foundry and has to go with it, as
        // does the one before the opening bracket.
        QTest::newRow("foundry with a space") << "D050000L [URW ]"
                                              << "D050000L";
        QTest::newRow("none") << "DejaVu Sans Mono"
                              << "DejaVu Sans Mono";
        // Only brackets that end the name are a foundry. Here " Mono" follows them, so the name
        // must come back unchanged.
        QTest::newRow("bracket inside the name") << "Odd [x] Mono"
                                                 << "Odd [x] Mono";
    }
    void withoutFoundry() {
        QFETCH(QString, listed);
        QFETCH(QString, family);
        QCOMPARE(TLineFontDialog::WithoutFoundry(listed), family);
    }

    // Every listed face draws narrow and wide Latin characters equally wide.
    void offeredFamiliesAreScalableAndMonospaced() {
        const QStringList offered = TLineFontDialog::OfferedFamilies();
        QVERIFY(offered.contains(QStringLiteral("DejaVu Sans Mono")));
        // A set drops duplicates, so equal sizes prove that no family appears twice, as one could
        // if two foundries were cut down to the same name.
        QCOMPARE(QSet<QString>(offered.begin(), offered.end()).size(), offered.size());
        for (const QString& family : offered) {
            QFont font(family, TLineFontDialog::kPointSize);
            if (family == kRecommended && !FaceInstalled(family)) {
                // Listed for the face that stands in for it.
                font.setStyleHint(QFont::TypeWriter);
                font.setFixedPitch(true);
                QCOMPARE(QFontInfo(font).family(), FixedPitchStandIn(family));
                font.setFamily(FixedPitchStandIn(family));
            }
            QVERIFY2(QFontDatabase::isScalable(font.family()), qPrintable(family));
            // A real face under its own name, not a name standing for another.
            QCOMPARE(TLineFontDialog::WithoutFoundry(QFontInfo(font).family()), font.family());
            // Without this, Qt could draw a character the face lacks from another font, and the
            // widths compared below would not all belong to this face.
            font.setStyleStrategy(QFont::NoFontMerging);
            const QFontMetrics metrics(font);
            // A wide capital, a full stop, a digit and a wide small letter are each measured
            // against the narrow "i"; one unequal advance is enough to fail the family.
            for (QChar c : QStringLiteral("W.0m")) {
                QVERIFY2(metrics.horizontalAdvance(c) == metrics.horizontalAdvance(u'i'),
                         qPrintable(family + ": " + c));
            }
        }
    }

    void family_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("offered");
        QTest::newRow("DejaVu Sans Mono") << "DejaVu Sans Mono" << true;
        QTest::newRow("Nimbus Mono PS") << "Nimbus Mono PS" << true;
        // fontconfig does not call this one monospaced; its glyphs say otherwise.
        QTest::newRow("Noto Sans Mono") << "Noto Sans Mono" << true;
        // fontconfig's name for whichever monospaced face it prefers.
        QTest::newRow("Monospace") << "Monospace" << false;
        QTest::newRow("DejaVu Sans") << "DejaVu Sans" << false;
        QTest::newRow("DejaVu Serif") << "DejaVu Serif" << false;
        QTest::newRow("Nimbus Sans") << "Nimbus Sans" << false;
        QTest::newRow("Standard Symbols PS") << "Standard Symbols PS" << false;
        QTest::newRow("D050000L (dingbats)") << "D050000L" << false;
    }
    void family() {
        QFETCH(QString, family);
        QFETCH(bool, offered);
        // An absent font is never offered, so without the skip a row expecting false would pass
        // without testing anything.
        if (!Listed(family)) {
            QSKIP("not installed here");
        }
        QCOMPARE(TLineFontDialog::OfferedFamilies().contains(family), offered);
    }

    // The face the recommendation asks for can be chosen wherever a fixed-pitch face stands in
    // for it; the sample shows that face, and the choice keeps the recommended name.
    void recommendedFaceIsOfferedWithItsStandIn() {
        if (FaceInstalled(kRecommended)) {
            QSKIP("installed here, so listed as any other face");
        }
        QVERIFY(TLineFontDialog::OfferedFamilies().contains(kRecommended));
        QString drawn;
        QVERIFY(Drive(*dialog_, [&](TLineFontDialog& d) {
            Select(d.FamilyList, kRecommended);
            drawn = QFontInfo(d.Sample->font()).family();
            QTest::mouseClick(d.OkButton, Qt::LeftButton);
        }));
        QCOMPARE(drawn, FixedPitchStandIn(kRecommended));
        QCOMPARE(dialog_->SelectedFont().family(), kRecommended);
    }

    // The rows fix an order of preference: the current family if it is offered, then the face it
    // resolves to, then the first family offered, and an empty name if there is none.
    void initialFamily_data() {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("selected");
        const QStringList mono{"DejaVu Sans Mono", "Nimbus Mono PS", "Noto Sans Mono"};
        QTest::newRow("current listed") << mono << "Noto Sans Mono"
                                        << "Noto Sans Mono"
                                        << "Noto Sans Mono";
        // Both names are in the list here, so the row shows which one has priority: "Nimbus Mono
        // PS" is kept although "Noto Sans Mono" is also on offer.
        QTest::newRow("current wins over its stand-in") << mono << "Nimbus Mono PS"
                                                        << "Noto Sans Mono"
                                                        << "Nimbus Mono PS";
        QTest::newRow("stand-in listed") << mono << "Courier New"
                                         << "Nimbus Mono PS"
                                         << "Nimbus Mono PS";
        QTest::newRow("neither listed") << mono << "MS Sans Serif"
                                        << "DejaVu Sans"
                                        << "DejaVu Sans Mono";
        // Both names differ from listed ones in case alone. Neither counts as a match, so the
        // choice falls to the first entry.
        QTest::newRow("names match exactly only") << mono << "noto sans mono"
                                                  << "nimbus mono ps"
                                                  << "DejaVu Sans Mono";
        QTest::newRow("nothing offered") << QStringList{} << "MS Sans Serif"
                                         << "DejaVu Sans" << QString();
    }
    void initialFamily() {
        QFETCH(QStringList, offered);
        QFETCH(QString, current);
        QFETCH(QString, resolved);
        QFETCH(QString, selected);
        QCOMPARE(TLineFontDialog::InitialFamily(offered, current, resolved), selected);
    }

    void showsOnlyFamilyStyleAndTheOneSize() {
        // The lambda presses no button, so Drive closes the dialog itself and its result has no
        // meaning here.
        Drive(*dialog_, [](TLineFontDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Шрифт"));
            QCOMPARE(Texts(d.FamilyList), TLineFontDialog::OfferedFamilies());
            QCOMPARE(Texts(d.StyleList),
                     QStringList({"Обычный", "Полужирный", "Курсив", "Полужирный курсив"}));
            QCOMPARE(Texts(d.SizeList), QStringList{"16"});
            QCOMPARE(CurrentText(d.SizeList), QStringLiteral("16"));
            // No colour, underline or strike-out.
            QVERIFY(d.findChildren<QCheckBox*>().isEmpty());
            QVERIFY(d.findChildren<QComboBox*>().isEmpty());
            QCOMPARE(d.OkButton->text(), QStringLiteral("OK"));
            QCOMPARE(d.CancelButton->text(), QStringLiteral("Отмена"));
            QVERIFY(d.OkButton->isEnabled());
        });
    }

    // "MS Sans Serif" is absent here and its stand-in is proportional: the first listed family.
    void firstOpeningStartsFromTheFirstListedFamily() {
        // Read before the dialog has ever been opened, so this is the font it is created with, at
        // 10 points and not at the one size it offers.
        const QFont designed = dialog_->SelectedFont();
        QCOMPARE(designed.family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(designed.pointSize(), 10);
        const QStringList offered = TLineFontDialog::OfferedFamilies();
        // These are the two cases InitialFamily prefers to the first entry. If either holds, the
        // fallback checked below would not come into play.
        if (Listed(designed.family()) || offered.contains(QFontInfo(designed).family())) {
            QSKIP("the designed face or its stand-in is listed here");
        }
        Drive(*dialog_, [&](TLineFontDialog& d) {
            QCOMPARE(CurrentText(d.FamilyList), offered.front());
            QCOMPARE(CurrentText(d.StyleList), QStringLiteral("Обычный"));
        });
    }

    void okGivesTheChosenFamilyAt16Points_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("regular") << "Обычный" << false << false;
        QTest::newRow("bold") << "Полужирный" << true << false;
        QTest::newRow("italic") << "Курсив" << false << true;
        QTest::newRow("bold italic") << "Полужирный курсив" << true << true;
    }
    void okGivesTheChosenFamilyAt16Points() {
        QFETCH(QString, style);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        const QStringList offered = TLineFontDialog::OfferedFamilies();
        // With two or more families, back() differs from front(), the fallback start, so the
        // family checked at the end has to come from the selection made here.
        QVERIFY(offered.size() >= 2);
        const QString family = offered.back();
        QFont sample;
        const bool confirmed = Drive(*dialog_, [&](TLineFontDialog& d) {
            Select(d.FamilyList, family);
            Select(d.StyleList, style);
            // Copied before OK is clicked, so the comparison at the end shows that the preview
            // already had the very font that was then confirmed.
            sample = d.Sample->font();
            QTest::mouseClick(d.OkButton, Qt::LeftButton);
        });
        QVERIFY(confirmed);
        const QFont chosen = dialog_->SelectedFont();
        QCOMPARE(chosen.family(), family);
        QCOMPARE(chosen.pointSize(), 16);
        QCOMPARE(chosen.bold(), bold);
        QCOMPARE(chosen.italic(), italic);
        QCOMPARE(sample, chosen);
    }

    void cancelChangesNothing_data() {
        // 0 stands for a mouse click on the Cancel button; any other value is sent to the dialog
        // as a key press.
        QTest::addColumn<int>("key");
        QTest::newRow("Отмена") << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void cancelChangesNothing() {
        QFETCH(int, key);
        const QStringList offered = TLineFontDialog::OfferedFamilies();
        QVERIFY(offered.size() >= 2);
        // Changes both the family and the style before cancelling, so that a leak of either would
        // show in the font or in the next opening.
        auto change_then_cancel = [&](TLineFontDialog& d) {
            Select(d.FamilyList, offered.back());
            Select(d.StyleList, QStringLiteral("Курсив"));
            if (key == 0) {
                QTest::mouseClick(d.CancelButton, Qt::LeftButton);
            } else {
                QTest::keyClick(&d, Qt::Key(key));
            }
            // Checked inside the lambda because Drive closes a dialog that is still open, which
            // would hide a button or key that did nothing.
            QVERIFY(!d.isVisible());
        };

        // Before any confirmed choice.
        const QFont designed = dialog_->SelectedFont();
        QVERIFY(!Drive(*dialog_, change_then_cancel));
        QCOMPARE(dialog_->SelectedFont(), designed);
        QString reopened_family;
        QString reopened_style;
        // Opened again only to read its starting rows. SelectedFont alone would not show whether
        // the cancelled picks were still marked in the lists.
        Drive(*dialog_, [&](TLineFontDialog& d) {
            reopened_family = CurrentText(d.FamilyList);
            reopened_style = CurrentText(d.StyleList);
        });
        QCOMPARE(reopened_style, QStringLiteral("Обычный"));
        QVERIFY(reopened_family != offered.back());

        // After one.
        QVERIFY(Drive(*dialog_, [&](TLineFontDialog& d) {
            // The confirmed choice is the first family in bold and the cancelled one the last
            // family in italic, so the two differ in both respects.
            Select(d.FamilyList, offered.front());
            Select(d.StyleList, QStringLiteral("Полужирный"));
            QTest::mouseClick(d.OkButton, Qt::LeftButton);
        }));
        const QFont confirmed = dialog_->SelectedFont();
        QVERIFY(!Drive(*dialog_, change_then_cancel));
        QCOMPARE(dialog_->SelectedFont(), confirmed);
    }

    void nextOpeningStartsFromTheLastConfirmedChoice() {
        const QStringList offered = TLineFontDialog::OfferedFamilies();
        QVERIFY(offered.size() >= 2);
        // The second pass confirms a different family on the same dialog, so it also shows that a
        // new choice replaces the remembered one.
        for (const QString& family : {offered.back(), offered.front()}) {
            QVERIFY(Drive(*dialog_, [&](TLineFontDialog& d) {
                Select(d.FamilyList, family);
                Select(d.StyleList, QStringLiteral("Полужирный курсив"));
                QTest::mouseClick(d.OkButton, Qt::LeftButton);
            }));
            // Twice: what the first of them leaves behind must not show in the second.
            for (int opening = 0; opening < 2; ++opening) {
                Drive(*dialog_, [&](TLineFontDialog& d) {
                    QCOMPARE(CurrentText(d.FamilyList), family);
                    QCOMPARE(CurrentText(d.StyleList), QStringLiteral("Полужирный курсив"));
                    QCOMPARE(CurrentText(d.SizeList), QStringLiteral("16"));
                    // Compared before any row is touched: the preview must match the remembered
                    // font as soon as the dialog opens.
                    QCOMPARE(d.Sample->font(), dialog_->SelectedFont());
                    // The size check above keeps at(1) in range. With exactly two families it is
                    // also back(), so in the first pass only the style really changes.
                    Select(d.FamilyList, offered.at(1));
                    Select(d.StyleList, QStringLiteral("Обычный"));
                    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
                });
            }
        }
    }

  private:
    // Created by init and deleted by cleanup; null outside a running test.
    TLineFontDialog* dialog_ = nullptr;
};

KALVEXO_TEST_MAIN(FontDialogTest)

#include "fontdialog_test.moc"
