/*
 * Reads a file in chunks until end of file, checking the size as bytes arrive; the non-throwing
 * variant wraps the throwing one and turns its IoError into an empty optional.
 */
#include "platform/regularfile.h"

#include <QFile>

#include <cerrno>

#include "core/ioerror.h"
#include "core/posixfile.h"

QByteArray ReadRegularFile(const QString& path, qint64 limit, const std::string& operation,
                           int extra_flags) {
    const std::string native = QFile::encodeName(path).toStdString();
    const Fd fd = OpenRegularFile(native, operation, extra_flags);
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ReadRetrying(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            throw IoError(operation, native, errno);
        }
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, got);
        // Checked after appending, so exactly `limit` bytes still pass, and the excess held never
        // tops one 16384-byte buffer.
        if (bytes.size() > limit) {
            throw IoError(operation, native, EFBIG);
        }
    }
}

std::optional<QByteArray> TryReadRegularFile(const QString& path, qint64 limit, int extra_flags) {
    try {
        return ReadRegularFile(path, limit, {}, extra_flags);
    } catch (const IoError&) {
        return std::nullopt;
    }
}
