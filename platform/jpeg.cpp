#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/regularfile.h"

namespace {

// A picture within the limits is far smaller than this.
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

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

// libjpeg calls this now and then while it reads the scans; a picture that keeps bringing new
// scans is given up.
void CountScans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        Fail(cinfo);
    }
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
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
    constexpr auto max_side = static_cast<JDIMENSION>(kMaxJpegSide);
    if (d.cinfo.image_width > max_side || d.cinfo.image_height > max_side) {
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
    d.progress.progress_monitor = CountScans;
    d.cinfo.progress = &d.progress;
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
    return DecodeJpeg(TryReadRegularFile(path, kMaxFileSize).value_or(QByteArray()));
}
