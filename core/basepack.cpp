#include "core/basepack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/wordfile.h"

namespace {

[[noreturn]] void Fail(const std::string& path, int errnum) {
    ThrowIoError(FileOperation::Create, path, errnum);
}

// Whether anything, a dangling symbolic link included, has the name `path`.
bool NameTaken(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        Fail(path, errno);
    }
    return false;
}

// Gives the temporary file the name `path` if that name is free. Returns 0 when it did, EEXIST
// when the name was taken, or the system's reason for a failure. link() takes the name only
// while it is free, even if a base appears in the meantime; on a file system without hard
// links the name is checked and taken in two steps.
int TakeNameIfFree(const std::string& temporary, const std::string& path) {
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        return 0;
    }
    const int err = errno;
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK) {
        return err;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

void WriteRecords(const std::string& path, const std::vector<WordCount>& words) {
    WordListFile file;
    file.Assign(path);
    file.Create();
    for (const WordCount& entry : words) {
        for (std::uint32_t i = 0; i < entry.count; ++i) {
            file.WriteRecord(entry.word);
        }
    }
    file.Close();
}

// Writes the records to a temporary file beside `path` and gives its name.
std::string WriteBeside(const std::string& path, const std::vector<WordCount>& words) {
    const std::string temporary = path + ".part" + std::to_string(::getpid());
    try {
        WriteRecords(temporary, words);
    } catch (const IoError& e) {
        std::remove(temporary.c_str());
        throw IoError(e.Operation(), path, e.Reason());  // the temporary name means nothing
    }
    return temporary;
}

}  // namespace

BaseWrite WriteBaseIfMissing(const std::string& path, const std::vector<WordCount>& words) {
    if (NameTaken(path)) {
        return BaseWrite::KeptExisting;
    }
    const std::string temporary = WriteBeside(path, words);
    const int err = TakeNameIfFree(temporary, path);
    std::remove(temporary.c_str());
    if (err == EEXIST) {
        return BaseWrite::KeptExisting;
    }
    if (err != 0) {
        Fail(path, err);
    }
    return BaseWrite::Written;
}

void ReplaceWordList(const std::string& path, const std::vector<WordCount>& words) {
    const std::string temporary = WriteBeside(path, words);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int err = errno;
        std::remove(temporary.c_str());
        Fail(path, err);
    }
}
