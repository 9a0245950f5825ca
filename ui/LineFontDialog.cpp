#include "ui/LineFontDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/settings.h"
#include "platform/fixedpitch.h"

namespace {

// Characters of very different widths in both alphabets; a fixed-pitch face draws them alike.
const QString kPitchProbe = QStringLiteral("iW.Шж");
const QString kSampleText = QStringLiteral("АаБбВв AaBbYyZz 0123");

// The rows of the style list, in order: a row's number holds a bit for bold and one for italic.
enum StyleRow { kRegular, kBold, kItalic, kBoldItalic };

// fontconfig does not mark every monospaced face as such (Noto Sans Mono, for one), so the
// face itself is measured.
bool DrawsEquallyWide(const QFont& font) {
    const QFontMetrics metrics(font);
    const int first = metrics.horizontalAdvance(kPitchProbe.front());
    return std::all_of(kPitchProbe.begin(), kPitchProbe.end(),
                       [&](QChar c) { return metrics.horizontalAdvance(c) == first; });
}

QListWidget* NewList(QWidget* parent, const char* name, int width) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFixedSize(width, 150);
    return list;
}

}  // namespace

TLineFontDialog::TLineFontDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FontDialog1"));
    setWindowTitle(QStringLiteral("Шрифт"));
    font_ = QFont(QStringLiteral("MS Sans Serif"), 10);

    FamilyList = NewList(this, "FamilyList", 200);
    StyleList = NewList(this, "StyleList", 140);
    StyleList->addItems({QStringLiteral("Обычный"), QStringLiteral("Полужирный"),
                         QStringLiteral("Курсив"), QStringLiteral("Полужирный курсив")});
    // Wide enough for the longest style with room to spare, whatever the system font.
    StyleList->setFixedWidth(std::max(
        StyleList->width(), StyleList->sizeHintForColumn(0) + 2 * StyleList->frameWidth() + 16));
    SizeList = NewList(this, "SizeList", 60);
    SizeList->addItem(QString::number(kPointSize));

    auto* sample_box = new QGroupBox(QStringLiteral("Образец"), this);
    Sample = new QLabel(kSampleText, sample_box);
    Sample->setObjectName(QStringLiteral("Sample"));
    Sample->setAlignment(Qt::AlignCenter);
    Sample->setFrameShape(QFrame::StyledPanel);
    Sample->setFrameShadow(QFrame::Sunken);
    Sample->setMinimumHeight(56);
    auto* sample_layout = new QVBoxLayout(sample_box);
    sample_layout->addWidget(Sample);

    auto* buttons = new QDialogButtonBox(this);
    OkButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Each list under its label, which gives it the focus by its shortcut.
    auto* grid = new QGridLayout(this);
    const std::pair<QString, QListWidget*> columns[] = {{QStringLiteral("&Шрифт:"), FamilyList},
                                                        {QStringLiteral("&Начертание:"), StyleList},
                                                        {QStringLiteral("&Размер:"), SizeList}};
    for (int column = 0; column < 3; ++column) {
        auto* label = new QLabel(columns[column].first, this);
        label->setBuddy(columns[column].second);
        grid->addWidget(label, 0, column);
        grid->addWidget(columns[column].second, 1, column);
    }
    grid->addWidget(sample_box, 2, 0, 1, 3);
    grid->addWidget(buttons, 3, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(FamilyList, &QListWidget::currentRowChanged, this, &TLineFontDialog::ShowChoice);
    connect(StyleList, &QListWidget::currentRowChanged, this, &TLineFontDialog::ShowChoice);
}

bool TLineFontDialog::Execute() {
    Prepare();
    if (exec() != QDialog::Accepted) {
        return false;
    }
    font_ = Chosen();
    return true;
}

bool TLineFontDialog::Qualifies(const FamilyTraits& traits) {
    return traits.scalable && !traits.privateFamily && !traits.symbolOnly && !traits.alias &&
           (traits.fixedPitch || traits.equalAdvances);
}

TLineFontDialog::FamilyTraits TLineFontDialog::TraitsOf(const QString& family) {
    FamilyTraits traits;
    traits.scalable = QFontDatabase::isScalable(family);
    traits.privateFamily = QFontDatabase::isPrivateFamily(family);
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    traits.symbolOnly = std::all_of(systems.begin(), systems.end(),
                                    [](auto system) { return system == QFontDatabase::Symbol; });
    traits.fixedPitch = QFontDatabase::isFixedPitch(family);
    if (traits.scalable && !traits.privateFamily && !traits.symbolOnly) {
        QFont font(family);
        font.setPointSize(kPointSize);
        traits.alias = WithoutFoundry(QFontInfo(font).family()) != WithoutFoundry(family);
        if (!traits.alias && !traits.fixedPitch) {
            traits.equalAdvances = DrawsEquallyWide(font);
        }
    }
    return traits;
}

QStringList TLineFontDialog::OfferedFamilies() {
    // A family installed by several foundries is listed once; Qt picks the foundry.
    QStringList offered;
    QSet<QString> seen;
    for (const QString& listed : QFontDatabase::families()) {
        const QString family = WithoutFoundry(listed);
        if (!seen.contains(family) && Qualifies(TraitsOf(family))) {
            offered << family;
        }
        seen.insert(family);
    }
    // The face the program recommends is listed wherever a fixed-pitch face stands in for it,
    // so following the recommendation is always possible.
    const QString recommended = QString::fromLatin1(settings::kFont.default_value);
    if (!seen.contains(recommended) && Qualifies(TraitsOf(FixedPitchStandIn(recommended)))) {
        const auto after = std::find_if(offered.begin(), offered.end(), [&](const QString& f) {
            return f.compare(recommended, Qt::CaseInsensitive) > 0;
        });
        offered.insert(after, recommended);
    }
    return offered;
}

QString TLineFontDialog::WithoutFoundry(const QString& family) {
    const qsizetype bracket = family.lastIndexOf(QStringLiteral(" ["));
    if (bracket < 0 || !family.endsWith(u']')) {
        return family;
    }
    return family.left(bracket);
}

QString TLineFontDialog::InitialFamily(const QStringList& offered, const QString& current,
                                       const QString& resolved) {
    if (offered.contains(current)) {
        return current;
    }
    if (offered.contains(resolved)) {
        return resolved;
    }
    return offered.value(0);
}

void TLineFontDialog::Prepare() {
    // Measuring the faces takes a moment, so it waits for the first opening.
    if (!families_ready_) {
        families_ = OfferedFamilies();
        FamilyList->addItems(families_);
        families_ready_ = true;
    }
    // After a confirmed choice the dialog's font is always listed. Before one it is the designed
    // "MS Sans Serif", which Linux lacks and whose stand-in is proportional, so the first opening
    // usually lands on the first listed family.
    const QString family =
        InitialFamily(families_, font_.family(), WithoutFoundry(QFontInfo(font_).family()));
    const QList<QListWidgetItem*> found = FamilyList->findItems(family, Qt::MatchExactly);
    FamilyList->setCurrentItem(found.value(0));
    if (!found.isEmpty()) {
        FamilyList->scrollToItem(found.front(), QAbstractItemView::PositionAtCenter);
    }
    StyleList->setCurrentRow((font_.bold() ? kBold : kRegular) |
                             (font_.italic() ? kItalic : kRegular));
    SizeList->setCurrentRow(0);
    FamilyList->setFocus();
    ShowChoice();
}

QFont TLineFontDialog::Chosen() const {
    QFont font(FamilyList->currentItem() ? FamilyList->currentItem()->text() : font_.family());
    font.setPointSize(kPointSize);
    // A face that is not installed is drawn with a fixed-pitch one, as on the line.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    const int style = std::max(StyleList->currentRow(), 0);
    font.setBold((style & kBold) != 0);
    font.setItalic((style & kItalic) != 0);
    return font;
}

void TLineFontDialog::ShowChoice() {
    Sample->setFont(Chosen());
    OkButton->setEnabled(FamilyList->currentItem() != nullptr);
}
