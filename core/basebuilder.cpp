#include "core/basebuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "core/catalogue.h"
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
constexpr const char* kNoWords = "В файле нет ни одного слова для базы:";

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kWordListPrefix = "kalvexo-words-";
constexpr std::string_view kReplacementTag = "-";  // a new base or backup: `.BaseRus.dat-XXXXXX`
constexpr std::size_t kReadBuffer = 256 * 1024;
constexpr std::size_t kCopyBlock = 64 * 1024;

struct LanguageData {
    const char* backup;  // relative to the folder the program writes to
    const char* dialog_title;
    const char* wait_text;
    const char* create_failed;
    const CharClass* filter;
};

const LanguageData& DataFor(Language language) {
    static const LanguageData kRussian{
        "Ex/BaseRus.bak",
        "Откройте *.TXT файл с русскими символами",
        "Подождите. Создается файл \"BaseRus.dat\"",
        "Ошибка создания файла - \"BaseRus.dat",
        &RusBaseFilter,
    };
    static const LanguageData kEnglish{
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

// The output of a pass, collected into large writes; a failed write ends the build.
class PassOutput {
  public:
    PassOutput(int fd, const std::string& path) : buffer_(fd), path_(path) {}
    // A word and a line end.
    void AppendLine(std::string_view word) {
        Put(word);
        Put(kLineEnd);
    }
    void AppendRecord(std::string_view word) {
        const auto record = WordRecord(word);
        Put(std::string_view(record.data(), record.size()));
    }
    void Flush() { Check(buffer_.Flush()); }

  private:
    void Put(std::string_view bytes) { Check(buffer_.Put(bytes)); }
    void Check(int err) {
        if (err != 0) {
            ThrowIoError(FileOperation::Write, path_, err);
        }
    }

    WriteBuffer buffer_;
    const std::string& path_;
};

// Opens a temporary file again by its name for reading; throws IoError with `operation` when
// the name no longer stands for the file made.
Fd ReopenForReading(const TempFile& file, const std::string& operation) {
    Fd fd(OpenRetrying(file.Path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0) {
        throw IoError(operation, file.Path(), errno);
    }
    if (!file.IsThisFile(st)) {
        throw IoError(operation, file.Path(), W(kReplacedFileReason));
    }
    return fd;
}

std::uint64_t SizeOf(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ThrowIoError(FileOperation::Size, path, errno);
    }
    return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void CloseWritten(Fd& fd, const std::string& path) {
    if (const int err = fd.Close()) {
        ThrowIoError(FileOperation::Close, path, err);
    }
}

BuildOutcome Failed(BuildMessage message) {
    return {BuildStatus::Failed, std::move(message)};
}

// The builder's own message for a step that failed with `error`, whose operation is the
// message's text, with the file and the reason.
BuildOutcome FailedWith(const IoError& error) {
    return Failed(BuildMessage{error.Operation(), error.Path(), error.Reason()});
}

// Pass 1: the cleaned words of the source, one a line. Gives how many were written.
std::uint64_t CleanSource(int source, const std::string& source_path, TempFile& list,
                          const CharClass& filter, BuildProgress& progress) {
    PassGauge gauge = PassGauge::Cleaning(SizeOf(source, source_path));
    progress.Stage({BuildPass::Cleaning, gauge.Percent()});

    WordCleaner cleaner(filter);
    // Every word of a long line counts: the line comes in pieces split between words.
    TextLineReader reader(source, source_path, kDetectionPrefix, EncodingChoice::Detect,
                          LongLines::Split);
    const auto let_events_run = [&] { progress.Line({BuildPass::Cleaning, gauge.Percent()}); };
    // Within a line as well, however long it is.
    reader.SetBeforeRead(let_events_run);
    PassOutput out(list.File().Get(), list.Path());
    std::uint64_t words = 0;
    while (!reader.AtEnd()) {
        let_events_run();
        const TextLine line = reader.ReadLine();
        gauge.Add(line.length);
        for (std::string_view word : cleaner.Line(line.text)) {
            out.AppendLine(word);
            ++words;
        }
    }
    out.Flush();
    CloseWritten(list.File(), list.Path());
    gauge.Fill();
    progress.Stage({BuildPass::Cleaning, gauge.Percent()});
    return words;
}

// Pass 2: one record for each line of the word list.
void PackWords(int list, const std::string& list_path, TempFile& base, BuildProgress& progress) {
    PassGauge gauge = PassGauge::Packing(SizeOf(list, list_path));
    progress.Stage({BuildPass::Packing, gauge.Percent()});

    // The list is ours, one word a line in Windows-1251; a longer line keeps its first 30
    // characters.
    TextLineReader reader(list, list_path, kReadBuffer, EncodingChoice::Cp1251);
    PassOutput out(base.File().Get(), base.Path());
    while (!reader.AtEnd()) {
        progress.Line({BuildPass::Packing, gauge.Percent()});
        const std::string_view word = reader.ReadLine().text.substr(0, kWordRecordMaxLength);
        gauge.Add(word.size());
        out.AppendRecord(word);
    }
    out.Flush();
    CloseWritten(base.File(), base.Path());
}

// Makes `file` a temporary file beside `target` that is to replace it, `.<name>-XXXXXX`, with
// the mode of the file it replaces (TempFile::CreateBeside); throws IoError with `operation` when
// it cannot be made. A folder in the target's place could never be replaced; with
// Replace::OnlyFilesAndLinks, a pipe or a device is not replaced either.
enum class Replace { AnythingButAFolder, OnlyFilesAndLinks };

void CreateReplacement(const std::string& target, TempFile& file, Replace what,
                       const std::string& operation) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            throw IoError(operation, target, EISDIR);
        }
        if (what == Replace::OnlyFilesAndLinks && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            throw IoError(operation, target, W(kNotRegularFileReason));
        }
    }
    if (const int err = file.CreateBeside(target, kReplacementTag)) {
        throw IoError(operation, target, err);
    }
}

// What killed builds left beside the files of a build.
void RemoveLeftoversOf(const BaseBuildFiles& files) {
    RemoveLeftovers(files.scratch_folder, kWordListPrefix);
    RemoveLeftoversBeside(files.base, kReplacementTag);
    RemoveLeftoversBeside(files.backup, kReplacementTag);
}

}  // namespace

std::string BuildMessage::Shown() const {
    std::string shown = cp1251::ToUtf8(text);
    if (!path.empty()) {
        shown += "\n\r" + path;
    }
    if (!reason.empty()) {
        shown += "\n" + cp1251::ToUtf8(reason);
    }
    return shown;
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
    const char* base = ExerciseFile(ExerciseFor(kCodeWordLine), language);
    return {std::move(source), write_folder + base, write_folder + data.backup,
            write_folder + "Ex"};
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

BuildOutcome CopyFileBlocks(const std::string& source, const std::string& dest,
                            const std::function<void()>& between_blocks) {
    // Written beside the backup and renamed over it: the previous backup stays whole until the
    // copy is, and a link in its place is replaced, not followed. A pipe or a device in its
    // place is no backup of ours.
    Fd in;
    TempFile out;
    try {
        in = OpenRegularFile(source, W(kCopyOpenFailed));
        CreateReplacement(dest, out, Replace::OnlyFilesAndLinks, W(kCopyCreateFailed));
    } catch (const IoError& error) {
        return FailedWith(error);
    }
    const auto write_failed = [&dest](int err) {
        return Failed({W(kCopyWriteFailed), dest, SystemReason(err)});
    };
    std::vector<char> block(kCopyBlock);
    for (;;) {
        const ssize_t got = ReadRetrying(in.Get(), block.data(), block.size());
        if (got < 0) {
            ThrowIoError(FileOperation::Read, source, errno);
        }
        if (got == 0) {
            break;
        }
        const std::string_view bytes(block.data(), static_cast<std::size_t>(got));
        if (const int err = WriteAll(out.File().Get(), bytes)) {
            return write_failed(err);
        }
        if (bytes.size() == block.size() && between_blocks) {
            between_blocks();
        }
    }
    const int err = out.Commit(dest, TempFile::Durability::Ordered);
    return err == 0 ? BuildOutcome{} : write_failed(err);
}

void RemoveBuildLeftovers(const std::string& program_folder) {
    for (const Language language : {Language::Russian, Language::English}) {
        RemoveLeftoversOf(BaseFilesFor(language, program_folder, {}));
    }
}

BuildOutcome BuildWordBase(PracticeState& state, Language language, const BaseBuildFiles& files,
                           BuildProgress& progress) {
    const LanguageData& data = DataFor(language);
    Fd source;
    try {
        source = OpenRegularFile(files.source, W(kSourceOpenFailed));
    } catch (const IoError& error) {
        return FailedWith(error);
    }
    // What a killed build left is no use to anyone.
    RemoveLeftoversOf(files);

    TempFile list;
    if (const int err = list.Create(files.scratch_folder, kWordListPrefix)) {
        return Failed({W(kListCreateFailed), files.scratch_folder, SystemReason(err)});
    }

    const std::uint64_t words_found =
        CleanSource(source.Get(), files.source, list, *data.filter, progress);
    source = Fd();
    if (words_found == 0) {
        // An empty base would take the place of the user's words, and its backup next time.
        return Failed({W(kNoWords), files.source, {}});
    }

    Fd words;
    try {
        words = ReopenForReading(list, W(kListOpenFailed));
    } catch (const IoError& error) {
        return FailedWith(error);
    }
    struct stat st {};
    if (::stat(files.base.c_str(), &st) == 0) {
        // Between the passes; the window still shows pass 1 done while the copy runs.
        const BuildOutcome backup = CopyFileBlocks(files.base, files.backup, [&progress] {
            progress.Line({BuildPass::Cleaning, 100});
        });
        if (backup.status == BuildStatus::Failed) {
            progress.Notice(backup.message);
        }
    }
    TempFile base;
    try {
        CreateReplacement(files.base, base, Replace::AnythingButAFolder, W(data.create_failed));
    } catch (const IoError& error) {
        return FailedWith(error);
    }
    PackWords(words.Get(), list.Path(), base, progress);
    words = Fd();
    if (const int err = base.Commit(files.base, TempFile::Durability::Ordered)) {
        return Failed({W(data.create_failed), files.base, SystemReason(err)});
    }
    try {
        list.Remove(W(kListRemoveFailed));
    } catch (const IoError& error) {
        progress.Notice({error.Operation(), error.Path(), error.Reason(), BoxStyle::PlainBox});
    }
    // Only a complete build changes the exercise's state.
    WordListFile opened;
    opened.OpenForReading(files.base);
    state.WordFile = std::move(opened);
    state.ActiveCharClass = *data.filter;
    state.SentenceStart = true;
    return {};
}
