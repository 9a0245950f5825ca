#pragma once
// The two event sounds of a keystroke and the players that play them: libcanberra for the
// program, a recorder for tests. A player plays whatever it is
// asked to; the main window looks at the sound option first.

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class Sound { Click, Error };

class SoundPlayer {
  public:
    virtual ~SoundPlayer();
    // Starts the sound and returns at once; a sound still playing stops. A sound that cannot
    // be played gives silence, never an error.
    virtual void Play(Sound sound) = 0;
};

// The sound system as the player uses it: libcanberra's calls, results as CA_ERROR_* codes.
// Everything is called on the player's thread only.
class SoundSystem {
  public:
    virtual ~SoundSystem();
    virtual int Open() = 0;
    // Stops the sound still playing and starts the file `path`, named `event` for a cache.
    virtual int Play(const std::string& path, const char* event) = 0;
};
using SoundSystemFactory = std::function<std::unique_ptr<SoundSystem>()>;

// libcanberra; its context is made when Open is first called.
std::unique_ptr<SoundSystem> MakeCanberraSoundSystem();

// Plays "click.wav" and "error.wav" of one folder through libcanberra. All talk with the sound
// system happens on a thread of the player's own, so Play only hands the request over: a
// missing file, a missing sound device or a slow sound server never delays the caller.
// Requests that pile up while the thread is busy collapse into the newest one.
// The sound system is opened at the first sound. The player stays silent for
// the rest of the run, at no cost, once the sound system cannot be opened or has no device or
// driver to play on; a missing sound file only silences that sound.
class CanberraSoundPlayer : public SoundPlayer {
  public:
    // `folder`: where the two files are, usually the program's folder. `system` makes the
    // sound system at the first sound; libcanberra unless a test stands in for it.
    explicit CanberraSoundPlayer(const QString& folder,
                                 SoundSystemFactory system = MakeCanberraSoundSystem);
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
    const QString folder_;
    SoundSystemFactory system_;
    std::unique_ptr<Worker> worker_;  // made with the first sound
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
