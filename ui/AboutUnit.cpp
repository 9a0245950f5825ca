/*
 * Builds a fixed-size dialog in one pass of the constructor: a bevelled panel with a picture and
 * lines of text, then a button and a shortcut. The panel comes first, because the labels are its
 * children and are placed in its coordinates. AddLabel places and sizes single lines, and once
 * they all exist CondenseToFit measures them against the panel's right edge. Each widget has a Qt
 * parent, which deletes it.
 */
#include "ui/AboutUnit.h"

#include <QFont>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

#include "platform/appdir.h"
#include "platform/dialogfont.h"
#include "platform/helpviewer.h"
#include "platform/jpeg.h"

// Both come from the build, next to the project's version number.
#if !defined(KALVEXO_VERSION) || !defined(KALVEXO_RELEASE_DATE)
#error "KALVEXO_VERSION and KALVEXO_RELEASE_DATE must be defined by the build"
#endif

namespace {

constexpr int kHelpContext = 2;

}  // namespace

// CustomizeWindowHint turns off the default title bar hints, so the title, system menu and close
// button have to be asked for one by one.
TAboutBox::TAboutBox(const QString& app_dir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе..."));
    // Set before any child exists: the labels inherit this font, and adjustSize and heightForWidth
    // below measure with it.
    setFont(DesignedDialogFont());
    setFixedSize(314, 289);

    // A groove: lowered outside, raised inside.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);  // one pixel, QFrame's default width
    Panel1->setGeometry(8, 8, 297, 241);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    const QImage picture = LoadJpeg(app_dir + QStringLiteral("about.jpg"));
    if (picture.isNull()) {
        // Without its picture the box keeps the picture's place empty.
        ProgramIcon->setGeometry(8, 8, 113, 88);
    } else {
        // The picture is shown unscaled. It starts at 8, so one wider than 118 pixels would reach
        // the text column at 126.
        ProgramIcon->setPixmap(QPixmap::fromImage(picture));
        ProgramIcon->setGeometry(8, 8, picture.width(), picture.height());
    }

    ProductName = AddLabel("ProductName", 126, 16, QStringLiteral("Имя продукта: Калвекс"));
    // Both macros must expand to string literals. The two-argument arg fills both places in one
    // pass, so a percent sign in the version is not taken for a place.
    Version =
        AddLabel("Version", 126, 46,
                 QStringLiteral("Версия %1 от %2")
                     .arg(QStringLiteral(KALVEXO_VERSION), QStringLiteral(KALVEXO_RELEASE_DATE)));

    Comments = new QLabel(QStringLiteral("Комментарии:"), Panel1);
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setWordWrap(true);
    // 297 - 16 = 281 pixels, a margin of 8 on either side; the height follows from wrapping the
    // text at that width.
    const int comments_width = Panel1->width() - 2 * 8;
    Comments->setGeometry(8, 127, comments_width, Comments->heightForWidth(comments_width));

    Label2 =
        AddLabel("Label2", 16, 144, QStringLiteral("Общий обьем занимаемой памяти (RAM) ~ 2,6 Мб"));
    Label1 = AddLabel("Label1", 16, 160, QStringLiteral("Данная версия была проверена на соседях"));
    Label3 =
        AddLabel("Label3", 16, 176, QStringLiteral("Лицензия: GNU GPL версии 3 или более поздней"));
    Label4 =
        AddLabel("Label4", 16, 192, QStringLiteral("Базы слов по умолчанию: из Debian fortunes"));
    Label5 = AddLabel("Label5", 16, 208, QStringLiteral("Слоги, звуки, картинки и справка: свои"));
    Label6 = AddLabel("Label6", 16, 224, QStringLiteral("Сделано с Qt 6 и libjpeg-turbo"));

    // Has to follow the last AddLabel, since it looks the lines up among the panel's children.
    CondenseToFit();

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(120, 256, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // The help path is worked out now and captured by value, because app_dir is a reference that
    // may be gone when F1 is pressed.
    connect(help, &QShortcut::activated, this,
            [help_file = HelpFileIn(app_dir)] { ShowHelpTopic(help_file, kHelpContext); });
}

// Gives each one-line label the room from its left edge to the bevel: 297 - 8 - 126 = 163 pixels
// beside the picture, 273 for lines starting at 16. The leading :: on the call below picks the
// platform function; without it the name would find this method.
void TAboutBox::CondenseToFit() {
    // The lines must end inside the panel's bevel, 8 pixels from its right edge.
    std::vector<std::pair<QWidget*, int>> texts;
    const QList<QLabel*> lines = Panel1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (QLabel* line : lines) {
        // Leaves out the picture, which has no text, and Comments, which wraps within a width of
        // its own.
        if (!line->wordWrap() && !line->text().isEmpty()) {
            texts.emplace_back(line, Panel1->width() - 8 - line->x());
        }
    }
    ::CondenseToFit(this, texts);
    // The sizes from AddLabel predate the fitting, so the labels are measured again.
    for (const auto& [line, room] : texts) {
        line->adjustSize();
    }
}

// No layout manages the panel, so the label must be moved and sized here.
QLabel* TAboutBox::AddLabel(const char* name, int left, int top, const QString& text) {
    auto* label = new QLabel(text, Panel1);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}
