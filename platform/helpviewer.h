#pragma once
// The program's help: the help file and the one window that shows it. The window is shared by
// every request and raised when it is already open; it is a plain window of its own, so the
// user can keep reading while typing. A help file or a topic that cannot be shown is reported
// here, in the error box; callers check nothing before they ask.
//
// The help file is UTF-8 text made of sections, each an HTML fragment. A line
//     <!-- topic: contents -->      or      <!-- topic: 2 -->
// starts a section (the contents page or a numbered topic) that runs to the next such line;
// text before the first one is ignored. Inside a section a link "topic:contents" or "topic:N"
// leads to another section of the same file.
//
// Pictures and style sheets that a section names are read only from the help file's own folder
// and only when they are regular files of at most kMaxHelpResourceSize bytes; anything else
// (another folder, a device, a pipe, a link out of the folder, a web address) is left out
// without a word, as a picture that is not there.

#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QPushButton;
class QTextBrowser;
class HelpBrowser;

constexpr qint64 kMaxHelpResourceSize = 4 * 1024 * 1024;

// The contents page of `help_file` (a full path).
void ShowHelpContents(const QString& help_file);
// Topic `topic` (1, 2, ...) of `help_file`.
void ShowHelpTopic(const QString& help_file, int topic);

class THelpWindow;
// The shared help window; nullptr until a request has first shown something.
THelpWindow* HelpWindow();

class THelpWindow : public QWidget {
    Q_OBJECT
  public:
    // The number of the section that is shown: 0 for the contents page, else the topic.
    static constexpr int kContents = 0;

    THelpWindow();

    // Reads `help_file` and shows `section`; false (after telling the user why) when the file
    // cannot be read or lacks the section, and then the window keeps what it had.
    bool Open(const QString& help_file, int section);

    // Centres the window over `over` (the screen when null) the first time it is shown;
    // afterwards it stays where the user left it.
    void PlaceOnce(const QWidget* over);

    int CurrentSection() const { return current_; }
    QTextBrowser* Browser() const;

  private:
    void Show(int section, bool remember);
    void FollowLink(const QUrl& url);
    void GoBack();
    void UpdateButtons();

    HelpBrowser* browser_;
    bool placed_ = false;
    QPushButton* contents_button_;
    QPushButton* back_button_;
    QString file_;
    std::map<int, QString> sections_;
    int current_ = -1;
    std::vector<int> history_;
};
