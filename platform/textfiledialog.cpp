#include "platform/textfiledialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <array>

namespace {

// What the columns usually hold, so that they show it whole: a book's name, a size, a type and
// a time of the last change as the file list writes them.
const QString kSampleName = QStringLiteral("Толстой Л. Н. — Война и мир, том 1.txt");
constexpr std::array kSampleSizes = {u"999,9 КиБ", u"999,9 МиБ"};
constexpr std::array kSampleTypes = {u"Папка", u"txt File", u"Файл txt"};
// Room around a column's text: the cell's margins on both sides and the sort mark of a header.
constexpr int kCellRoom = 24;
// What the dialog takes beside its columns: its margins, the list's frame and the splitter.
constexpr int kDialogRoom = 40;

int Widest(const QFontMetrics& metrics, std::initializer_list<QString> texts) {
    int widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest + kCellRoom;
}

}  // namespace

void FitFileDialog(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>();
    if (!view) {
        return;
    }
    QHeaderView* header = view->header();
    // Each header as wide as its text first; then as wide as the usual contents.
    header->resizeSections(QHeaderView::ResizeToContents);
    const QFontMetrics metrics = view->fontMetrics();
    const QString date =
        QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(20, 58)), QLocale::ShortFormat);
    const std::array<int, 4> wanted = {
        Widest(metrics, {kSampleName}) + view->iconSize().width(),
        Widest(metrics, {QString::fromUtf16(kSampleSizes[0]), QString::fromUtf16(kSampleSizes[1])}),
        Widest(metrics, {QString::fromUtf16(kSampleTypes[0]), QString::fromUtf16(kSampleTypes[1]),
                         QString::fromUtf16(kSampleTypes[2])}),
        Widest(metrics, {date}),
    };
    int columns = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (i < static_cast<int>(wanted.size())) {
            header->resizeSection(i, std::max(header->sectionSize(i), wanted[i]));
        }
        columns += header->isSectionHidden(i) ? 0 : header->sectionSize(i);
    }

    int side = 0;
    if (const auto* splitter = dialog.findChild<QSplitter*>(); splitter && splitter->count() > 1) {
        // The list of places grows to its size hint once shown.
        side = std::max(splitter->sizes().value(0), splitter->widget(0)->sizeHint().width()) +
               splitter->handleWidth();
    }
    const int scroll = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    const QWidget* over = dialog.parentWidget();
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // The frame a window manager puts around it is not known before it is shown.
    const int width = std::min(side + columns + scroll + kDialogRoom, area.width() - kDialogRoom);
    const int height = std::min(std::max(dialog.sizeHint().height(), 440), area.height() - 80);
    dialog.resize(std::max(width, dialog.width()), std::max(height, dialog.height()));
    // When the screen is too narrow for all of it, the name gives up what is missing.
    const int over_by = side + columns + scroll + kDialogRoom - dialog.width();
    if (over_by > 0) {
        header->resizeSection(0, std::max(header->sectionSize(0) - over_by, wanted[0] / 2));
    }
}

QString ChooseTextFile(QWidget* parent, const QString& title, const QString& object_name,
                       const QStringList& name_filters) {
    QFileDialog dialog(parent, title);
    dialog.setObjectName(object_name);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a file that does not exist is taken and reported when it fails to open.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Each entry shows its caption; the patterns that match are in its last brackets, hidden.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(name_filters);
    FitFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}
