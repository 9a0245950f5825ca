/*
 * Shows the sections of a help file in one shared window. Each request reads and splits the whole
 * file again; a failure is reported in an error box and leaves the window as it was, while success
 * swaps in the new sections and brings the window up. Inside the window, the buttons and the links
 * change pages through Show, which keeps the history and the buttons' state in step. Pictures and
 * other resources named by a page are answered by the browser subclass, from the text itself or
 * from the help file's own folder.
 */
#include "platform/helpviewer.h"

#include <fcntl.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "platform/errorbox.h"
#include "platform/regularfile.h"

namespace {

constexpr qint64 kMaxHelpSize = 4 * 1024 * 1024;

// Becomes null by itself when the window is deleted, so a later request makes a new one instead of
// using a dead pointer.
QPointer<THelpWindow> shared_window;

// The box goes over whatever the user is looking at: a modal dialog, the help window, or the
// active window.
QWidget* ErrorParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    // The window may exist without having been shown, when its first file could not be opened; it
    // is passed over then.
    if (shared_window && shared_window->isVisible()) {
        return shared_window;
    }
    return QApplication::activeWindow();
}

void ReportUnreadable(const IoError& error) {
    ShowErrorBox(IoErrorText(error), ErrorParent());
}

void ReportMissingSection(const QString& path, int section) {
    const QString what = section == THelpWindow::kContents
                             ? QStringLiteral("содержания")
                             : QStringLiteral("раздела %1").arg(section);
    ShowErrorBox(QStringLiteral("В файле справки \u00AB%1\u00BB нет %2.").arg(path, what),
                 ErrorParent());
}

// Sections by number, the contents page being THelpWindow::kContents. A section given twice
// keeps its first text.
std::map<int, QString> ParseSections(const QString& text) {
    // The marker must have a line to itself. The trailing white space it allows also covers the
    // carriage return of a CR LF line end, and six digits at most keep toInt within range.
    static const QRegularExpression marker(
        QStringLiteral(R"(^\s*<!--\s*topic:\s*(contents|\d{1,6})\s*-->\s*$)"));
    std::map<int, QString> sections;
    std::optional<int> current;
    QString body;
    auto finish = [&] {
        // Lines before the first marker belong to no section and are dropped. For example, the
        // lines "x", a marker for topic 12 and "a" give one entry, 12, with the text "a" and a
        // line feed.
        if (current) {
            sections.emplace(*current, body);
        }
        body.clear();
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = marker.match(line);
        if (match.hasMatch()) {
            finish();
            const QString name = match.captured(1);
            current = name == QLatin1String("contents") ? THelpWindow::kContents : name.toInt();
            continue;
        }
        body += line;
        body += QLatin1Char('\n');
    }
    // No marker follows the last section, so it is stored here.
    finish();
    return sections;
}

}  // namespace

// The help text's view. It answers every resource request itself: a request it left
// unanswered would be read by the text document from wherever it points.
class HelpBrowser : public QTextBrowser {
  public:
    explicit HelpBrowser(QWidget* parent) : QTextBrowser(parent) {}

    // The folder that resources may come from: the help file's.
    void SetFolder(const QString& help_file) {
        // Symbolic links are resolved here because ReadResource compares this with another
        // resolved path. The result is empty when the folder does not exist, and then every file
        // request is refused.
        folder_ = QFileInfo(help_file).absoluteDir().canonicalPath();
    }

    QVariant loadResource(int type, const QUrl& name) override {
        if (name.scheme() == QLatin1String("data")) {
            return QTextBrowser::loadResource(type, name);  // held in the help text itself
        }
        const QByteArray bytes = ReadResource(name);  // empty when refused
        if (type != QTextDocument::ImageResource) {
            return bytes;
        }
        // Decoded here: a picture left undecoded would be looked for again by its name.
        QImage picture = QImage::fromData(bytes);
        if (picture.isNull()) {
            // One transparent pixel takes the place of a picture that was refused, missing or
            // undecodable. It has to be filled, since a new QImage starts with undefined pixels.
            picture = QImage(1, 1, QImage::Format_ARGB32);
            picture.fill(Qt::transparent);
        }
        return picture;
    }

  private:
    QByteArray ReadResource(const QUrl& name) const {
        if (folder_.isEmpty() || (!name.scheme().isEmpty() && !name.isLocalFile())) {
            return {};
        }
        const QString path = name.isLocalFile() ? name.toLocalFile() : name.path();
        const QString canonical =
            QFileInfo(QDir(folder_).absoluteFilePath(path)).canonicalFilePath();
        // The file must lie directly in the folder, after links and ".." are resolved. With the
        // help in /opt/k, "a.png" passes, while "img/a.png" and "../a.png" resolve to other
        // folders and are refused.
        if (canonical.isEmpty() || QFileInfo(canonical).path() != folder_) {
            return {};
        }
        // A resolved path does not end in a link, so O_NOFOLLOW matters only if the file was
        // replaced by one after the check above.
        return TryReadRegularFile(canonical, kMaxHelpResourceSize, O_NOFOLLOW)
            .value_or(QByteArray());
    }

    QString folder_;
};

namespace {

// Brings the window up. While a modal dialog runs, every other window is blocked, so a help
// window asked for from a dialog becomes modal itself until it is closed.
void Present(THelpWindow* window) {
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* asking = modal ? modal : QApplication::activeWindow();
    // Placed before it is shown, so it does not jump. When the help window is itself the active
    // one there is nothing to centre over, and the screen is used.
    window->PlaceOnce(asking != window ? asking : nullptr);
    const Qt::WindowModality wanted =
        modal && modal != window ? Qt::ApplicationModal : Qt::NonModal;
    // Qt applies a change of modality only when a window is shown again, so a visible one is
    // hidden first.
    if (window->windowModality() != wanted) {
        window->hide();
        window->setWindowModality(wanted);
    }
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
}

void Request(const QString& help_file, int section) {
    if (!shared_window) {
        shared_window = new THelpWindow;
        // Not owned by any window: it goes when the event loop ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, shared_window,
                         &QObject::deleteLater);
    }
    if (shared_window->Open(help_file, section)) {
        Present(shared_window);
    }
}

}  // namespace

void ShowHelpContents(const QString& help_file) {
    Request(help_file, THelpWindow::kContents);
}

void ShowHelpTopic(const QString& help_file, int topic) {
    Request(help_file, topic);
}

THelpWindow* HelpWindow() {
    return shared_window;
}

THelpWindow::THelpWindow() {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Справка — Калвекс"));
    // Closing the main window ends the program even while the help is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(620, 480);

    contents_button_ = new QPushButton(QStringLiteral("Содержание"), this);
    contents_button_->setObjectName(QStringLiteral("HelpContentsButton"));
    back_button_ = new QPushButton(QStringLiteral("Назад"), this);
    back_button_->setObjectName(QStringLiteral("HelpBackButton"));
    browser_ = new HelpBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpText"));
    // The browser must not navigate by itself: clicks arrive at FollowLink as anchorClicked.
    browser_->setOpenLinks(false);
    browser_->document()->setDocumentMargin(12);
    // Qt applies this sheet only to HTML set afterwards, so it has to be in place before the first
    // Show.
    browser_->document()->setDefaultStyleSheet(
        QStringLiteral("h1 { font-size: x-large; margin-bottom: 8px; }"
                       "h2 { font-size: large; margin-top: 14px; margin-bottom: 4px; }"
                       "p, li { margin-top: 3px; margin-bottom: 3px; }"
                       "td { padding: 2px 8px 2px 0px; }"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents_button_);
    buttons->addWidget(back_button_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(buttons);
    layout->addWidget(browser_);

    connect(contents_button_, &QPushButton::clicked, this, [this] { Show(kContents, true); });
    connect(back_button_, &QPushButton::clicked, this, &THelpWindow::GoBack);
    connect(browser_, &QTextBrowser::anchorClicked, this, &THelpWindow::FollowLink);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    UpdateButtons();
}

void THelpWindow::PlaceOnce(const QWidget* over) {
    if (placed_) {
        return;
    }
    // Later requests leave the window where the user has moved it.
    placed_ = true;
    layout()->activate();  // the size it will be shown at
    QScreen* on = over ? over->screen() : screen();
    const QRect area = on->availableGeometry();
    const QRect frame = frameGeometry();
    // Centre minus half the window's own size gives the top left corner: over a window centred at
    // (500, 300), a 620 by 480 help window goes to (191, 61).
    QPoint at = (over ? over->frameGeometry().center() : area.center()) - rect().center();
    // Wholly on the screen, even over a main window at its top edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - frame.width())));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With the area from 0 to 1079, a height of 480 gives the range 0 to 599, and a
    // height of 1200 gives 0 to 0.
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    move(at);
}

QTextBrowser* THelpWindow::Browser() const {
    return browser_;
}

// Members change only after the file has been read and the section found, so a failed request
// leaves the page, the history and the folder untouched.
bool THelpWindow::Open(const QString& help_file, int section) {
    QByteArray bytes;
    try {
        bytes = ReadRegularFile(help_file, kMaxHelpSize,
                                cp1251::FromUtf8("Не удалось открыть файл справки"));
    } catch (const IoError& error) {
        ReportUnreadable(error);
        return false;
    }
    std::map<int, QString> sections = ParseSections(QString::fromUtf8(bytes));
    if (!sections.contains(section)) {
        ReportMissingSection(help_file, section);
        return false;
    }
    // Compared before `file_` is overwritten below.
    const bool same_file = help_file == file_;
    file_ = help_file;
    browser_->SetFolder(help_file);
    sections_ = std::move(sections);
    // The history holds bare section numbers, which mean nothing in another file. For the same
    // file it is kept, and Show adds the page being left.
    if (!same_file) {
        history_.clear();
        current_ = -1;
    }
    Show(section, true);
    return true;
}

void THelpWindow::Show(int section, bool remember) {
    const auto found = sections_.find(section);
    if (found == sections_.end()) {
        ReportMissingSection(file_, section);
        return;
    }
    // The page being left is remembered, not the one being opened; showing the same page again
    // adds nothing. Going from contents to 3 to 5 leaves contents and 3 in the history.
    if (remember && current_ >= 0 && current_ != section) {
        history_.push_back(current_);
    }
    current_ = section;
    browser_->setHtml(found->second);
    UpdateButtons();
}

// Links look like "topic:12" or "topic:contents". Other schemes, zero and names that are not
// numbers do nothing; a number without a section is reported by Show.
void THelpWindow::FollowLink(const QUrl& url) {
    if (url.scheme() != QLatin1String("topic")) {
        return;
    }
    const QString name = url.path();
    if (name == QLatin1String("contents")) {
        Show(kContents, true);
        return;
    }
    bool ok = false;
    const int topic = name.toInt(&ok);
    if (ok && topic > 0) {
        Show(topic, true);
    }
}

void THelpWindow::GoBack() {
    if (history_.empty()) {
        return;
    }
    const int previous = history_.back();
    history_.pop_back();
    // Not remembered, or going back would put the page just left into the history and the button
    // would swap between two pages.
    Show(previous, false);
}

void THelpWindow::UpdateButtons() {
    // Off on the contents page itself and when the file has no contents section.
    contents_button_->setEnabled(current_ != kContents && sections_.contains(kContents));
    back_button_->setEnabled(!history_.empty());
}
