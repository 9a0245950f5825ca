#include "platform/sound.h"

#include <canberra.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

SoundPlayer::~SoundPlayer() = default;
SoundSystem::~SoundSystem() = default;

namespace {

// Both sounds share one id, so that a new one cancels whichever is still playing.
constexpr std::uint32_t kSoundId = 1;

std::string NativePath(const QString& folder, const char* name) {
    return QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(name))).toStdString();
}

bool IsReadableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// libcanberra, with one context made at the first sound.
class CanberraSystem final : public SoundSystem {
  public:
    ~CanberraSystem() override {
        // The context is left to the end of the process on purpose: destroying it unloads the
        // sound driver, and the ALSA driver's playback threads may still be on their way out
        // through its code then, which crashes now and again.
        if (context_ != nullptr) {
            ca_context_cancel(context_, kSoundId);
        }
    }

    int Open() override {
        int result = ca_context_create(&context_);
        if (result == CA_SUCCESS) {
            result =
                ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Kalvexo", nullptr);
        }
        if (result == CA_SUCCESS) {
            result = ca_context_open(context_);
        }
        if (result != CA_SUCCESS && context_ != nullptr) {
            ca_context_destroy(context_);
            context_ = nullptr;
        }
        SilenceAlsa();
        return result;
    }

    int Play(const std::string& path, const char* event) override {
        if (context_ == nullptr) {
            return CA_ERROR_STATE;
        }
        ca_context_cancel(context_, kSoundId);
        // The event id names the copy a sound server may keep cached for the next keystroke.
        return ca_context_play(context_, kSoundId,                    //
                               CA_PROP_MEDIA_FILENAME, path.c_str(),  //
                               CA_PROP_EVENT_ID, event,               //
                               CA_PROP_MEDIA_ROLE, "event",           //
                               CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    }

  private:
    // ALSA's library writes each of its failures (no sound card, an unknown device) to the
    // terminal; the program has no terminal to speak of and says nothing about sounds. ALSA is
    // libcanberra's driver's library, not ours: it is only reached when that driver has loaded it.
    static void SilenceAlsa() {
        void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
        if (alsa == nullptr) {
            return;
        }
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(IgnoreAlsaMessage);
        }
        ::dlclose(alsa);  // only drops the reference taken above
    }

    ca_context* context_ = nullptr;
};

// libcanberra's ALSA driver reports a missing sound card, or a device that does not exist, as
// "not found", the same as a missing file; the files are checked before playing, so here it
// can only mean the device.
bool MeansNoDevice(int result) {
    return result == CA_ERROR_NODRIVER || result == CA_ERROR_NOTFOUND;
}

}  // namespace

std::unique_ptr<SoundSystem> MakeCanberraSoundSystem() {
    return std::make_unique<CanberraSystem>();
}

struct CanberraSoundPlayer::Worker {
    Worker(const QString& folder, SoundSystemFactory make)
        : click_path(NativePath(folder, "click.wav")),
          error_path(NativePath(folder, "error.wav")),
          make_system(std::move(make)),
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
        if (silenced.load(std::memory_order_acquire)) {
            // Not even a wake-up: the thread would only find it has nothing to play on.
            return;
        }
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
        system.reset();
    }

    // Runs on the worker thread only, which alone touches what follows the mutex's data.
    int PlayNow(Sound sound) {
        if (silenced.load(std::memory_order_relaxed)) {
            return given_up_result;
        }
        const bool click = sound == Sound::Click;
        const std::string& path = click ? click_path : error_path;
        if (!IsReadableFile(path)) {
            return CA_ERROR_NOTFOUND;
        }
        if (!system) {
            system = make_system();
            const int opened = system->Open();
            if (opened != CA_SUCCESS) {
                return GiveUp(opened);
            }
        }
        const int result = system->Play(path, click ? "kalvexo-click" : "kalvexo-error");
        return MeansNoDevice(result) ? GiveUp(result) : result;
    }

    int GiveUp(int result) {
        given_up_result = result;
        silenced.store(true, std::memory_order_release);
        return result;
    }

    const std::string click_path;
    const std::string error_path;
    const SoundSystemFactory make_system;

    std::mutex mutex;
    std::condition_variable wake;  // a request or the stop
    std::condition_variable done;  // a request handed over
    std::optional<Sound> pending;
    std::uint64_t requested = 0;
    std::uint64_t handed_over = 0;
    int last_result = CA_SUCCESS;
    bool stop = false;

    // Set once, by the worker thread, when there is nothing to play on.
    std::atomic<bool> silenced{false};

    // The worker thread's own.
    std::unique_ptr<SoundSystem> system;
    int given_up_result = CA_SUCCESS;

    std::thread thread;  // last, so that it starts when everything above is ready
};

CanberraSoundPlayer::CanberraSoundPlayer(const QString& folder, SoundSystemFactory system)
    : folder_(folder), system_(std::move(system)) {}

CanberraSoundPlayer::~CanberraSoundPlayer() = default;

void CanberraSoundPlayer::Play(Sound sound) {
    if (!worker_) {
        worker_ = std::make_unique<Worker>(folder_, system_);
    }
    worker_->Request(sound);
}

bool CanberraSoundPlayer::WaitUntilHandedOver(std::chrono::milliseconds timeout) {
    if (!worker_) {
        return true;
    }
    std::unique_lock lock(worker_->mutex);
    return worker_->done.wait_for(lock, timeout,
                                  [this] { return worker_->handed_over == worker_->requested; });
}

int CanberraSoundPlayer::LastResult() const {
    if (!worker_) {
        return CA_SUCCESS;
    }
    std::lock_guard lock(worker_->mutex);
    return worker_->last_result;
}
