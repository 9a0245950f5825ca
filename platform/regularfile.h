#pragma once
// Reading a small file whole, where the file's name comes from outside the program (help
// pictures, the About box's picture): only a regular file of bounded size is read, and opening
// never waits, so a pipe or a device is refused instead of read forever.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

// The whole of the regular file `path` of at most `limit` bytes. Throws IoError with
// `operation` (Windows-1251) and the reason (EFBIG past the limit). `extra_flags` go to
// open(2), e.g. O_NOFOLLOW.
QByteArray ReadRegularFile(const QString& path, qint64 limit, const std::string& operation,
                           int extra_flags = 0);
// The same, or nothing when the file cannot be read.
std::optional<QByteArray> TryReadRegularFile(const QString& path, qint64 limit,
                                             int extra_flags = 0);
