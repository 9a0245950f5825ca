#include "platform/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QFile>

#include <cerrno>

#include "core/posixfile.h"

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit, int& err,
                                          int extra_flags) {
    const Fd fd(OpenRetrying(QFile::encodeName(path).constData(),
                             O_RDONLY | O_NONBLOCK | O_CLOEXEC | extra_flags));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0) {
        err = errno;
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        err = kNotRegularFile;
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ReadRetrying(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            err = errno;
            return std::nullopt;
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, got);
        if (bytes.size() > limit) {
            err = EFBIG;
            return std::nullopt;
        }
    }
}
