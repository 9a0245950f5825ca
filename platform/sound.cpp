#include "platform/sound.h"

#include <canberra.h>
#include <QDir>
#include <QFile>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

SoundPlayer::~SoundPlayer() = default;

namespace {

// Both sounds share one id, so that a new one cancels whichever is still playing.
constexpr std::uint32_t kSoundId = 1;

std::string NativePath(const QString& folder, const char* name) {
    return QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(name))).toStdString();
}

}  // namespace

struct CanberraSoundPlayer::Worker {
    explicit Worker(const QString& folder)
        : click_path(NativePath(folder, "click.wav")),
          error_path(NativePath(folder, "error.wav")),
          thread([this] { Run(); }) {}

    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_one();
        thread.join();
    }

    void Request(Sound sound) {
        {
            std::lock_guard lock(mutex);
            pending = sound;
            ++requested;
        }
        wake.notify_one();
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || pending.has_value(); });
            if (stop) {
                break;
            }
            const Sound sound = *pending;
            pending.reset();
            const std::uint64_t taken = requested;
            lock.unlock();
            const int result = PlayNow(sound);
            lock.lock();
            last_result = result;
            handed_over = taken;
            done.notify_all();
        }
        lock.unlock();
        if (context != nullptr) {
            // The context is left to the end of the process on purpose: destroying it unloads
            // the sound driver, and the ALSA driver's playback threads may still be on their way
            // out through its code then, which crashes now and again.
            ca_context_cancel(context, kSoundId);
        }
    }

    // Runs on the worker thread only, which alone touches `context`.
    int PlayNow(Sound sound) {
        if (!open_tried) {
            open_tried = true;
            open_result = Open();
        }
        if (context == nullptr) {
            return open_result;
        }
        const bool click = sound == Sound::Click;
        const char* path = click ? click_path.c_str() : error_path.c_str();
        const char* event = click ? "kalvexo-click" : "kalvexo-error";
        ca_context_cancel(context, kSoundId);
        // The event id names the copy a sound server may keep cached for the next keystroke.
        return ca_context_play(context, kSoundId,                           //
                               CA_PROP_MEDIA_FILENAME, path,                //
                               CA_PROP_EVENT_ID, event,                     //
                               CA_PROP_MEDIA_ROLE, "event",                 //
                               CA_PROP_CANBERRA_CACHE_CONTROL, "volatile",  //
                               nullptr);
    }

    int Open() {
        int result = ca_context_create(&context);
        if (result == CA_SUCCESS) {
            result = ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Kalvexo", nullptr);
        }
        if (result == CA_SUCCESS) {
            result = ca_context_open(context);
        }
        if (result != CA_SUCCESS && context != nullptr) {
            ca_context_destroy(context);
            context = nullptr;
        }
        return result;
    }

    const std::string click_path;
    const std::string error_path;

    std::mutex mutex;
    std::condition_variable wake;  // a request or the stop
    std::condition_variable done;  // a request handed over
    std::optional<Sound> pending;
    std::uint64_t requested = 0;
    std::uint64_t handed_over = 0;
    int last_result = CA_SUCCESS;
    bool stop = false;

    // The worker thread's own.
    ca_context* context = nullptr;
    bool open_tried = false;
    int open_result = CA_SUCCESS;

    std::thread thread;  // last, so that it starts when everything above is ready
};

CanberraSoundPlayer::CanberraSoundPlayer(const QString& folder)
    : worker_(std::make_unique<Worker>(folder)) {}

CanberraSoundPlayer::~CanberraSoundPlayer() = default;

void CanberraSoundPlayer::Play(Sound sound) {
    worker_->Request(sound);
}

bool CanberraSoundPlayer::WaitUntilHandedOver(std::chrono::milliseconds timeout) {
    std::unique_lock lock(worker_->mutex);
    return worker_->done.wait_for(lock, timeout,
                                  [this] { return worker_->handed_over == worker_->requested; });
}

int CanberraSoundPlayer::LastResult() const {
    std::lock_guard lock(worker_->mutex);
    return worker_->last_result;
}
