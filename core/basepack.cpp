#include "core/basepack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/posixfile.h"
#include "core/wordfile.h"

namespace {

// Whether anything, a dangling symbolic link included, has the name `path`.
bool NameTaken(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        ThrowIoError(FileOperation::Create, path, errno);
    }
    return false;
}

// Gives the temporary file the name `path` if that name is free. Returns 0 when it did, EEXIST
// when the name was taken, or the system's reason for a failure (NameTaken throws its own).
// link() takes the name only while it is free, even if a base appears in the meantime; on a
// file system without hard links the name is checked and taken in two steps.
int TakeNameIfFree(const std::string& temporary, const std::string& path) {
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        return 0;
    }
    const int err = errno;
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != EMLINK) {
        return err;
    }
    if (NameTaken(path)) {
        return EEXIST;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

// Writes the records to `temp`, made beside `path` for them; a failure names `path`, as the
// temporary name means nothing to anyone.
void WriteBeside(const std::string& path, const std::vector<WordCount>& words, TempFile& temp) {
    if (const int err = temp.CreateBeside(path, ".part-")) {
        ThrowIoError(FileOperation::Create, path, err);
    }
    WriteBuffer out(temp.File().Get());
    for (const WordCount& entry : words) {
        const auto record = WordRecord(entry.word);
        for (std::uint32_t i = 0; i < entry.count; ++i) {
            out.Put(std::string_view(record.data(), record.size()));
        }
    }
    if (const int err = out.Flush()) {
        ThrowIoError(FileOperation::WriteRecord, path, err);
    }
    if (const int err = temp.File().Close()) {
        ThrowIoError(FileOperation::Close, path, err);
    }
}

}  // namespace

BaseWrite WriteBaseIfMissing(const std::string& path, const std::vector<WordCount>& words) {
    if (NameTaken(path)) {
        return BaseWrite::KeptExisting;
    }
    TempFile temp;  // its name goes when it does; the base keeps a name of its own
    WriteBeside(path, words, temp);
    const int err = TakeNameIfFree(temp.Path(), path);
    if (err == EEXIST) {
        return BaseWrite::KeptExisting;
    }
    if (err != 0) {
        ThrowIoError(FileOperation::Create, path, err);
    }
    return BaseWrite::Written;
}

void ReplaceWordList(const std::string& path, const std::vector<WordCount>& words) {
    TempFile temp;
    WriteBeside(path, words, temp);
    if (const int err = temp.Commit(path, TempFile::Durability::Ordered)) {
        ThrowIoError(FileOperation::Create, path, err);
    }
}
