#pragma once
// Decoding JPEG pictures with libjpeg into Qt images. Any failure (no file, a truncated or
// damaged stream, something that is not a JPEG at all) gives an empty image and nothing else:
// no message, no exit.

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures beyond these are refused before they cost anything: wider or higher than this
// (checked from the header, before any decoding)...
constexpr int kMaxJpegSide = 1024;
// ...or progressive pictures made of more scans than this (each scan is a pass over the whole
// picture; ordinary progressive files have about ten).
constexpr int kMaxJpegScans = 32;

// The picture in `data`, as RGB888; an empty image when it cannot be decoded completely or is
// past the limits above.
QImage DecodeJpeg(const QByteArray& data);

// The picture in the file `path`; an empty image when the file cannot be read or decoded, or
// is not a regular file of a sensible size (a pipe or a device is never waited for).
QImage LoadJpeg(const QString& path);
