#pragma once
// The two event sounds of a keystroke and the players that play them: libcanberra for the
// program, a recorder for tests. Whether a sound is wanted at all (the sound option) is the
// caller's business; a player plays whatever it is asked to.

#include <QString>
#include <chrono>
#include <memory>
#include <vector>

enum class Sound { Click, Error };

class SoundPlayer {
  public:
    virtual ~SoundPlayer();
    // Starts the sound and returns at once; a sound still playing stops. A sound that cannot
    // be played gives silence, never an error.
    virtual void Play(Sound sound) = 0;
};

// Plays "click.wav" and "error.wav" of one folder through libcanberra. All talk with the sound
// system happens on a thread of the player's own, so Play only hands the request over: a
// missing file, a missing sound device or a slow sound server never delays the caller.
// Requests that pile up while the thread is busy collapse into the newest one. The sound
// system is opened with the first sound; when that fails the player stays silent for good.
class CanberraSoundPlayer : public SoundPlayer {
  public:
    // `folder`: where the two files are, usually the program's folder.
    explicit CanberraSoundPlayer(const QString& folder);
    ~CanberraSoundPlayer() override;

    void Play(Sound sound) override;

    // For tests and diagnostics. Waits until every sound asked for so far has been handed to
    // the sound system; false when `timeout` passed first.
    bool WaitUntilHandedOver(std::chrono::milliseconds timeout);
    // libcanberra's result for the last sound handed over: 0 when it plays, a negative
    // CA_ERROR_* code otherwise (ca_strerror tells it in words); 0 before any sound.
    int LastResult() const;

  private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

// Remembers the sounds asked for, in order, and plays nothing.
class RecordingSoundPlayer : public SoundPlayer {
  public:
    void Play(Sound sound) override { played_.push_back(sound); }

    const std::vector<Sound>& Played() const { return played_; }
    void Clear() { played_.clear(); }

  private:
    std::vector<Sound> played_;
};
