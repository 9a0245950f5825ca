#pragma once
// One text of the user's own, read on a thread of its own a line ahead of the one asked for,
// so that the window's thread never waits for the disk however large or slow the file is. Each
// answer comes back as a signal on the window's thread. Dropping the feed gives up whatever it
// was reading; no answer of it comes after that.

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/ioerror.h"
#include "core/owntext.h"
#include "core/owntextplace.h"

class OwnTextFeed : public QObject {
    Q_OBJECT
  public:
    // Starts reading `path` for `layout` in lines of `width`: from `kept` when that is a place in
    // this very file as it still is, else from the beginning. The first answer is FirstLine,
    // or Ended (a kept place with nothing typeable after it), Unreadable or NothingTypeable.
    OwnTextFeed(std::string path, std::optional<OwnTextPlace> kept, KeyboardLayout layout,
                int width, QObject* parent = nullptr);
    ~OwnTextFeed() override;

    const std::string& Path() const { return path_; }
    // The next line: answered by NextLine, Ended or Unreadable.
    void Next();
    // The text again from its beginning: answered as the first line is.
    void Restart();

  signals:
    void FirstLine(const OwnTextLine& line, const TextStamp& stamp);
    void NextLine(const OwnTextLine& line);
    void Ended();
    // The file cannot be opened or read.
    void Unreadable(const IoError& error);
    // The file holds nothing the keyboard can type (a binary file, a text of the other alphabet):
    // in the whole of it, or in the kOwnTextSearchLimit bytes read in search of the first line
    // (`gave_up`).
    void NothingTypeable(bool gave_up);

  private:
    struct Cancelled {};
    // On the reading thread.
    void Open(std::optional<OwnTextPlace> kept, KeyboardLayout layout, int width);
    void Start(std::uint64_t offset);
    void Fetch();
    void ReadAhead();
    // Hands `answer` to the window's thread.
    template <typename Answer>
    void Post(Answer answer);

    const std::string path_;
    std::atomic<bool> cancelled_{false};
    QThread thread_;
    std::unique_ptr<QObject> worker_;  // lives on the thread: what is asked runs there
    // Used on the reading thread only.
    std::unique_ptr<OwnTextReader> reader_;
    std::optional<std::optional<OwnTextLine>> ahead_;  // the line after the last one given
};
