#include "core/basebuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/posixfile.h"
#include "core/textclean.h"
#include "core/textsource.h"
#include "core/wordfile.h"

namespace {

constexpr const char* kSourceOpenFailed = "Ошибка открытия файла:";
constexpr const char* kListCreateFailed = "Ошибка создания временного файла";
constexpr const char* kListOpenFailed = "Ошибка открытия временного файла";
constexpr const char* kCopyOpenFailed = "Ошибка открытия файла для копирования";
constexpr const char* kCopyCreateFailed = "Ошибка создания файла для копирования";
constexpr const char* kCopyWriteFailed = "Ошибка записи файла для копирования";
constexpr const char* kListRemoveFailed = "Не удалось удалить файл!";

constexpr const char* kReadFailed = "Не удалось прочитать файл";
constexpr const char* kWriteFailed = "Не удалось записать файл";
constexpr const char* kCloseFailed = "Не удалось закрыть файл";
constexpr const char* kSizeFailed = "Не удалось узнать размер файла";

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kWriteBuffer = 256 * 1024;
constexpr std::size_t kReadBuffer = 256 * 1024;
constexpr std::size_t kCopyBlock = 64 * 1024;

struct LanguageData {
    const char* base;    // relative to the folder the program writes to
    const char* backup;  // the same
    const char* dialog_title;
    const char* wait_text;
    const char* create_failed;
    const CharClass* filter;
};

const LanguageData& DataFor(Language language) {
    static const LanguageData kRussian{
        "Ex/BaseRus.dat",
        "Ex/BaseRus.bak",
        "Откройте *.TXT файл с русскими символами",
        "Подождите. Создается файл \"BaseRus.dat\"",
        "Ошибка создания файла - \"BaseRus.dat",
        &RusBaseFilter,
    };
    static const LanguageData kEnglish{
        "Ex/BaseEng.dat",
        "Ex/BaseEng.bak",
        "Откройте *.TXT файл с английскими символами",
        "Подождите. Создается файл \"BaseEng.dat\"",
        "Ошибка создания файла - \"BaseEng.dat",
        &EngBaseFilter,
    };
    return language == Language::Russian ? kRussian : kEnglish;
}

std::string W(const char* utf8) {
    return cp1251::FromUtf8(utf8);
}

// Opens `path` and fills `st` for what was opened; an empty Fd and `err` on failure.
Fd OpenAndStat(const std::string& path, int flags, struct stat& st, int& err) {
    Fd fd(OpenRetrying(path.c_str(), flags));
    if (!fd) {
        err = errno;
        return fd;
    }
    if (::fstat(fd.Get(), &st) != 0) {
        err = errno;
        return Fd();
    }
    return fd;
}

// Collects small writes into large ones.
class BufferedWriter {
  public:
    BufferedWriter(int fd, const std::string& path)
        : fd_(fd), path_(path), buffer_(new char[kWriteBuffer]) {}

    // A word and a line end.
    void AppendLine(std::string_view word) {
        if (used_ + word.size() + kLineEnd.size() > kWriteBuffer) {
            Flush();
        }
        char* at = buffer_.get() + used_;
        std::memcpy(at, word.data(), word.size());
        std::memcpy(at + word.size(), kLineEnd.data(), kLineEnd.size());
        used_ += word.size() + kLineEnd.size();
    }
    // One record: the length byte, the word and zeros up to 31 bytes.
    void AppendRecord(std::string_view word) {
        word = word.substr(0, kWordRecordMaxLength);
        if (used_ + kWordRecordSize > kWriteBuffer) {
            Flush();
        }
        char* at = buffer_.get() + used_;
        std::memset(at, 0, kWordRecordSize);
        at[0] = static_cast<char>(word.size());
        std::memcpy(at + 1, word.data(), word.size());
        used_ += kWordRecordSize;
    }
    void Flush() {
        if (const int err = WriteAll(fd_, std::string_view(buffer_.get(), used_))) {
            ThrowIoError(kWriteFailed, path_, err);
        }
        used_ = 0;
    }

  private:
    int fd_;
    const std::string& path_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why an operation failed: an errno value, or one of these.
constexpr int kNotRegularFile = -1;
constexpr int kNotTheSameFile = -2;

std::string ReasonFor(int err) {
    if (err == kNotRegularFile) {
        return W("Это не обычный файл");
    }
    if (err == kNotTheSameFile) {
        return W("Файл подменён другим");
    }
    return SystemReason(err);
}

// A file made under a fresh unique name (never an existing file), removed again unless it has
// been given its final name. Removal checks that the name still stands for this very file.
class ScratchFile {
  public:
    ScratchFile() = default;
    ~ScratchFile() { Remove(); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // 0, or why the file cannot be made.
    int Create(const std::string& folder, const std::string& prefix) {
        std::string pattern = folder.empty() ? "." : folder;
        if (pattern.back() != '/') {
            pattern += '/';
        }
        pattern += prefix + "XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        fd_ = Fd(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::unlink(pattern.c_str());
            fd_ = Fd();
            return err;
        }
        path_ = std::move(pattern);
        device_ = st.st_dev;
        inode_ = st.st_ino;
        exists_ = true;
        return 0;
    }

    const std::string& Path() const { return path_; }
    Fd& File() { return fd_; }

    // Opens the file again by its name for reading; fails when the name no longer stands for
    // the file made here.
    Fd Reopen(int& err) const {
        struct stat st {};
        Fd fd = OpenAndStat(path_, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, st, err);
        if (!fd) {
            return fd;
        }
        if (!IsThisFile(st)) {
            err = kNotTheSameFile;
            return Fd();
        }
        return fd;
    }

    // Removes the file: 0, or why not (its name is gone or stands for something else now, or
    // the removal fails).
    int Remove() {
        if (!std::exchange(exists_, false)) {
            return 0;
        }
        fd_ = Fd();
        struct stat st {};
        if (::lstat(path_.c_str(), &st) != 0) {
            return errno;
        }
        if (!IsThisFile(st)) {
            return kNotTheSameFile;
        }
        return ::unlink(path_.c_str()) == 0 ? 0 : errno;
    }

    // The file now has another name (or none); nothing to remove.
    void Release() { exists_ = false; }

  private:
    bool IsThisFile(const struct stat& st) const {
        return S_ISREG(st.st_mode) && st.st_dev == device_ && st.st_ino == inode_;
    }

    Fd fd_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool exists_ = false;
};

enum class Accept { RegularFile, AnythingButAFolder };

// Opens an existing file for reading. Folders are refused; a pipe does not hang the open.
Fd OpenForReading(const std::string& path, Accept accept, int& err) {
    struct stat st {};
    Fd fd = OpenAndStat(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, st, err);
    if (!fd) {
        return fd;
    }
    if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
        return Fd();
    }
    if (accept == Accept::RegularFile && !S_ISREG(st.st_mode)) {
        err = kNotRegularFile;
        return Fd();
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::uint64_t SizeOf(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ThrowIoError(kSizeFailed, path, errno);
    }
    return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void CloseWritten(Fd& fd, const std::string& path) {
    if (const int err = fd.Close()) {
        ThrowIoError(kCloseFailed, path, err);
    }
}

BuildOutcome Failed(BuildMessage message) {
    return {BuildStatus::Failed, std::move(message)};
}

// Pass 1: the cleaned words of the source, one a line.
void CleanSource(int source, const std::string& source_path, ScratchFile& list,
                 const CharClass& filter, BuildProgress& progress) {
    const std::uint64_t size = SizeOf(source, source_path);
    PassGauge gauge = PassGauge::Cleaning(size);
    progress.Stage({BuildPass::Cleaning, gauge.Percent(), 0, size});

    WordCleaner cleaner(filter);
    TextLineReader reader(source, source_path);
    BufferedWriter out(list.File().Get(), list.Path());
    while (!reader.AtEnd()) {
        progress.Line({BuildPass::Cleaning, gauge.Percent(), reader.Position(), size});
        const TextLine line = reader.ReadLine();
        gauge.Add(line.length);
        for (std::string_view word : cleaner.Line(line.text)) {
            out.AppendLine(word);
        }
    }
    out.Flush();
    CloseWritten(list.File(), list.Path());
    gauge.Fill();
    progress.Stage({BuildPass::Cleaning, gauge.Percent(), reader.Position(), size});
}

// Pass 2: one record for each line of the word list.
void PackWords(int list, const std::string& list_path, ScratchFile& base, BuildProgress& progress) {
    const std::uint64_t size = SizeOf(list, list_path);
    PassGauge gauge = PassGauge::Packing(size);
    progress.Stage({BuildPass::Packing, gauge.Percent(), 0, size});

    // The list is ours, one word a line in Windows-1251; a longer line keeps its first 30
    // characters.
    TextLineReader reader(list, list_path, kReadBuffer, EncodingChoice::Cp1251);
    BufferedWriter out(base.File().Get(), base.Path());
    while (!reader.AtEnd()) {
        progress.Line({BuildPass::Packing, gauge.Percent(), reader.Position(), size});
        const std::string_view word = reader.ReadLine().text.substr(0, kWordRecordMaxLength);
        gauge.Add(word.size());
        out.AppendRecord(word);
    }
    out.Flush();
    CloseWritten(base.File(), base.Path());
}

// The new base under a temporary name in the base's folder, with the old base's permissions:
// 0, or why it cannot be made. A folder in the base's place could never be replaced.
int CreateNewBase(const std::string& base, ScratchFile& file) {
    struct stat st {};
    mode_t mode = 0644;
    if (::lstat(base.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return EISDIR;
        }
        if (S_ISREG(st.st_mode)) {
            mode = st.st_mode & 07777;
        }
    }
    if (const int err = file.Create(FolderOf(base), "." + NameOf(base) + "-")) {
        return err;
    }
    ::fchmod(file.File().Get(), mode);
    return 0;
}

// Gives the new base its final name, replacing the old one in one step. Nothing is forced to
// the disk: a killed program loses nothing the system has taken, and file systems that order
// a replacing rename after the file's data (ext4's default, btrfs) keep one whole base across
// a crash as well; flushing a large base would cost more than the rest of the build.
int CommitNewBase(ScratchFile& file, const std::string& base) {
    if (::rename(file.Path().c_str(), base.c_str()) != 0) {
        return errno;
    }
    file.Release();
    return 0;
}

}  // namespace

std::string BuildMessage::Joined() const {
    if (path.empty()) {
        return text;
    }
    return text + "\n\r" + cp1251::FromUtf8(path);
}

void PassGauge::Add(std::uint64_t length) {
    count_ += length;
    if (count_ >= limit_) {
        percent_ = std::min(100, percent_ + step_);
        count_ = 0;
    }
}

BaseBuildFiles BaseFilesFor(Language language, const std::string& write_folder,
                            std::string source) {
    const LanguageData& data = DataFor(language);
    return {std::move(source), write_folder + data.base, write_folder + data.backup,
            write_folder + "Ex"};
}

const CharClass& BaseFilter(Language language) {
    return *DataFor(language).filter;
}

std::string BaseDialogTitle(Language language) {
    return W(DataFor(language).dialog_title);
}

std::string BaseWaitText(Language language) {
    return W(DataFor(language).wait_text);
}

std::string PassLabel(BuildPass pass) {
    return W(pass == BuildPass::Cleaning ? "Выбрасываем все ненужные знаки..."
                                         : "Преобразование файла в приемлемый формат...");
}

bool CopyFileBlocks(const std::string& source, const std::string& dest,
                    const std::function<void(const BuildMessage&)>& show) {
    int err = 0;
    Fd in = OpenForReading(source, Accept::RegularFile, err);
    if (!in) {
        show({W(kCopyOpenFailed), source, ReasonFor(err)});
        return false;
    }
    Fd out(OpenRetrying(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!out) {
        show({W(kCopyCreateFailed), dest, ReasonFor(errno)});
        return false;
    }
    std::vector<char> block(kCopyBlock);
    for (;;) {
        const ssize_t got = ReadRetrying(in.Get(), block.data(), block.size());
        if (got < 0) {
            ThrowIoError(kReadFailed, source, errno);
        }
        if (got == 0) {
            break;
        }
        if (const int err = WriteAll(
                out.Get(), std::string_view(block.data(), static_cast<std::size_t>(got)))) {
            show({W(kCopyWriteFailed), dest, ReasonFor(err)});
            return false;
        }
    }
    if (const int close_err = out.Close()) {
        show({W(kCopyWriteFailed), dest, ReasonFor(close_err)});
        return false;
    }
    return true;
}

BuildOutcome BuildWordBase(PracticeState& state, Language language, const BaseBuildFiles& files,
                           BuildProgress& progress) {
    const LanguageData& data = DataFor(language);
    state.WordFile.Assign(files.base);
    state.ActiveCharClass = *data.filter;

    int err = 0;
    Fd source = OpenForReading(files.source, Accept::AnythingButAFolder, err);
    if (!source) {
        return Failed({W(kSourceOpenFailed), files.source, ReasonFor(err)});
    }
    ScratchFile list;
    if ((err = list.Create(files.scratch_folder, "kalvexo-words-")) != 0) {
        return Failed({W(kListCreateFailed), {}, ReasonFor(err)});
    }

    CleanSource(source.Get(), files.source, list, state.ActiveCharClass, progress);
    source = Fd();

    Fd words = list.Reopen(err);
    if (!words) {
        return Failed({W(kListOpenFailed), {}, ReasonFor(err)});
    }
    struct stat st {};
    if (::stat(files.base.c_str(), &st) == 0) {
        CopyFileBlocks(files.base, files.backup, [&progress](const BuildMessage& message) {
            progress.Notice(message, NoticeStyle::ErrorBox);
        });
    }
    ScratchFile base;
    if ((err = CreateNewBase(files.base, base)) != 0) {
        return Failed({W(data.create_failed), {}, ReasonFor(err)});
    }
    PackWords(words.Get(), list.Path(), base, progress);
    words = Fd();
    if ((err = CommitNewBase(base, files.base)) != 0) {
        return Failed({W(data.create_failed), {}, ReasonFor(err)});
    }

    if ((err = list.Remove()) != 0) {
        progress.Notice({W(kListRemoveFailed), {}, ReasonFor(err)}, NoticeStyle::PlainBox);
    }
    state.WordFile.OpenForReading(files.base);
    state.SentenceStart = true;
    return {};
}
