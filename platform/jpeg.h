#pragma once
// Decoding JPEG pictures with libjpeg into Qt images. Any failure (no file, a truncated or
// damaged stream, something that is not a JPEG at all) gives an empty image and nothing else:
// no message, no exit. What to show instead is the caller's business.

#include <QByteArray>
#include <QImage>
#include <QString>

// The picture in `data`, as RGB888; an empty image when it cannot be decoded completely.
QImage DecodeJpeg(const QByteArray& data);

// The picture in the file `path`; an empty image when the file cannot be read or decoded.
QImage LoadJpeg(const QString& path);
