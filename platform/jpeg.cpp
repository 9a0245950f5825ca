#include "platform/jpeg.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// Pictures larger than this on either side are refused instead of decoded: nothing the program
// shows comes near, and a damaged header must not make it allocate gigabytes.
constexpr JDIMENSION kMaxSide = 8192;
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// libjpeg reports a fatal error by calling error_exit, which must not return; ours jumps back
// to the decoder, which gives up on the picture.
struct ErrorManager {
    jpeg_error_mgr pub;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Level -1 is a warning about the data: a premature end of the stream (libjpeg would pad the
// rest with grey) or corrupt data. Either way the picture is not the one in the file, so it
// counts as a failure. Trace messages (level 0 and above) are dropped.
void OnMessage(j_common_ptr cinfo, int msg_level) {
    if (msg_level < 0) {
        Fail(cinfo);
    }
}

void NoOutput(j_common_ptr) {}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    QImage image;
};

// The part that libjpeg may leave through a longjmp. It keeps all state in `d` and has only
// trivially destructible locals, so the jump skips no destructor.
void DecodeInto(Decoder& d, const QByteArray& data) {
    jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.cinfo, TRUE);
    // Grey pictures are widened to RGB by libjpeg; CMYK ones cannot be and end in error_exit.
    d.cinfo.out_color_space = JCS_RGB;
    if (d.cinfo.image_width > kMaxSide || d.cinfo.image_height > kMaxSide) {
        Fail(reinterpret_cast<j_common_ptr>(&d.cinfo));
    }
    jpeg_start_decompress(&d.cinfo);
    if (d.cinfo.output_components != 3) {
        Fail(reinterpret_cast<j_common_ptr>(&d.cinfo));
    }
    d.image = QImage(static_cast<int>(d.cinfo.output_width),
                     static_cast<int>(d.cinfo.output_height), QImage::Format_RGB888);
    if (d.image.isNull()) {
        Fail(reinterpret_cast<j_common_ptr>(&d.cinfo));
    }
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = d.image.scanLine(static_cast<int>(d.cinfo.output_scanline));
        jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d.cinfo);
}

bool Decode(Decoder& d, const QByteArray& data) {
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = Fail;
    d.err.pub.emit_message = OnMessage;
    d.err.pub.output_message = NoOutput;
    if (setjmp(d.err.jump)) {
        jpeg_destroy_decompress(&d.cinfo);
        return false;
    }
    jpeg_create_decompress(&d.cinfo);
    DecodeInto(d, data);
    jpeg_destroy_decompress(&d.cinfo);
    return true;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& data) {
    Decoder decoder;
    if (!Decode(decoder, data)) {
        return QImage();
    }
    return decoder.image;
}

QImage LoadJpeg(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
        return QImage();
    }
    return DecodeJpeg(file.readAll());
}
