#pragma once
// "Печатать текст из файла...": the lines of a text the user chose, one place per language where
// they stopped. The text is read by an OwnTextFeed a line ahead, so its lines come later than
// they are asked for; a text chosen from the menu starts only once its first line has come,
// and the exercise that runs goes on until then. Reading and wrapping the text are
// core/owntext.h's; writing the places into the settings is the window's.

#include <QObject>
#include <QString>

#include <string>

#include "core/owntextplace.h"
#include "ui/PracticeExercise.h"

class OwnTextFeed;

class OwnTextExercise : public QObject, public PracticeExercise {
    Q_OBJECT
  public:
    explicit OwnTextExercise(ExerciseHost& host, QObject* parent = nullptr);

    // Goes on in the kept text of the active language; without one the first exercise of the
    // alphabet runs.
    void Start() override;
    void LineFinished(const LineFigures& figures) override;

    // Reads `path`, chosen by the user, for the active language: it replaces the running
    // exercise when its first line comes.
    void Choose(const std::string& path);
    // A text chosen and not shown yet is given up (it would come in the wrong language).
    void GiveUpChoice();

    // The places as read from the settings and kept up to date with each line.
    const OwnTextPlaces& Places() const { return places_; }
    void SetPlaces(const OwnTextPlaces& places) { places_ = places; }

  private:
    bool Running() const;
    OwnTextFeed* MakeFeed(const std::string& path, Language language);
    void Release(OwnTextFeed*& feed);
    // The chosen text becomes the one typed.
    void TakeChoice(OwnTextFeed* feed);
    void FirstLine(OwnTextFeed* feed, const OwnTextLine& line, const TextStamp& stamp);
    void NextLine(OwnTextFeed* feed, const OwnTextLine& line);
    void Ended(OwnTextFeed* feed);
    void Failed(OwnTextFeed* feed, const QString& text);
    void ShowLine(const OwnTextLine& line);

    ExerciseHost& host_;
    OwnTextPlaces places_;
    // The text being typed, and one chosen from the menu that shows nothing yet.
    OwnTextFeed* text_ = nullptr;
    OwnTextFeed* opening_ = nullptr;
    Language language_ = Language::Russian;
    Language opening_language_ = Language::Russian;
    std::string path_;
    TextStamp stamp_;
};
