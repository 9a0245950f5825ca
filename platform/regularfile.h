#pragma once
// Reading a small file whole, where the file's name comes from outside the program (help
// pictures, the About box's picture): only a regular file of bounded size is read, and opening
// never waits, so a pipe or a device is refused instead of read forever.

#include <QByteArray>
#include <QString>

#include <optional>

// The reason ReadRegularFile gives for something that is not a regular file (errno otherwise).
constexpr int kNotRegularFile = -1;

// The whole of the regular file `path` of at most `limit` bytes, or nothing and the reason in
// `err`: errno (EISDIR for a folder, EFBIG past the limit) or kNotRegularFile. `extra_flags` go
// to open(2), e.g. O_NOFOLLOW.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 limit, int& err,
                                          int extra_flags = 0);
