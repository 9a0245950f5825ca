// Build tool: draws the program's two pictures, both a keyboard seen at a slant with its keys
// coloured by the finger that strikes them: the About box picture (113 x 88, JPEG, written
// with libjpeg's compressor) and the program's icon (32 x 32, PNG, 16 colours with a
// transparent background). Shapes only, no text, so the output needs no fonts and is the same
// on every machine. With a third argument it also draws the icon for the desktop's icon theme
// into that folder, laid out as the hicolor theme: NxN/apps/<name>.png for every size the
// desktops ask for, and scalable/apps/<name>.svg.
//
//   make_picture ABOUT.jpg ICON.png [THEME_FOLDER]

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTransform>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// Which finger strikes a key; the colours of the zones are the usual ones of typing charts.
enum class Zone { Pinky, Ring, Middle, IndexLeft, IndexRight, Thumb, Service };

struct Key {
    double left;   // in key units from the keyboard's left edge
    double width;  // in key units
    Zone zone;
    bool home_bump = false;  // the raised mark of F and J
};

using Row = std::vector<Key>;

// Appends keys of width 1, one per zone in `zones`, starting at `left`.
double AddKeys(Row& row, double left, std::initializer_list<Zone> zones) {
    for (Zone zone : zones) {
        row.push_back({left, 1.0, zone});
        left += 1.0;
    }
    return left;
}

// A full keyboard of five rows, 15 units wide.
std::vector<Row> FullKeyboard() {
    using enum Zone;
    std::vector<Row> rows(5);
    double x = AddKeys(rows[0], 0,
                       {Pinky, Pinky, Ring, Middle, IndexLeft, IndexLeft, IndexRight, IndexRight,
                        Middle, Ring, Pinky, Pinky, Pinky});
    rows[0].push_back({x, 15 - x, Service});

    rows[1].push_back({0, 1.5, Service});
    x = AddKeys(rows[1], 1.5,
                {Pinky, Ring, Middle, IndexLeft, IndexLeft, IndexRight, IndexRight, Middle, Ring,
                 Pinky, Pinky, Pinky});
    rows[1].push_back({x, 15 - x, Pinky});

    rows[2].push_back({0, 1.75, Service});
    x = AddKeys(rows[2], 1.75,
                {Pinky, Ring, Middle, IndexLeft, IndexLeft, IndexRight, IndexRight, Middle, Ring,
                 Pinky, Pinky});
    rows[2][4].home_bump = true;
    rows[2][7].home_bump = true;
    rows[2].push_back({x, 15 - x, Service});

    rows[3].push_back({0, 2.25, Service});
    x = AddKeys(
        rows[3], 2.25,
        {Pinky, Ring, Middle, IndexLeft, IndexLeft, IndexRight, IndexRight, Middle, Ring, Pinky});
    rows[3].push_back({x, 15 - x, Service});

    x = 0;
    for (double width : {1.25, 1.25, 1.25}) {
        rows[4].push_back({x, width, Service});
        x += width;
    }
    rows[4].push_back({x, 6.25, Thumb});
    x += 6.25;
    for (double width : {1.25, 1.25, 1.25, 1.25}) {
        rows[4].push_back({x, width, Service});
        x += width;
    }
    return rows;
}

// The icon's keyboard: too small for every key, so three rows of five and the space bar,
// 5.5 units wide.
std::vector<Row> SmallKeyboard() {
    using enum Zone;
    std::vector<Row> rows(4);
    const std::initializer_list<Zone> letters = {Pinky, Ring, Middle, IndexLeft, IndexRight};
    AddKeys(rows[0], 0.0, letters);
    AddKeys(rows[1], 0.25, letters);
    AddKeys(rows[2], 0.5, letters);
    rows[3].push_back({1.0, 3.5, Thumb});
    return rows;
}

QColor ZoneColour(Zone zone) {
    switch (zone) {
        case Zone::Pinky:
            return QColor(0xd9, 0x8c, 0xd9);
        case Zone::Ring:
            return QColor(0x8c, 0xcf, 0x7e);
        case Zone::Middle:
            return QColor(0xf2, 0xd0, 0x5c);
        case Zone::IndexLeft:
            return QColor(0x6f, 0xa8, 0xe8);
        case Zone::IndexRight:
            return QColor(0xf0, 0x96, 0x5a);
        case Zone::Thumb:
            return QColor(0xe8, 0xe8, 0xe8);
        case Zone::Service:
            break;
    }
    return QColor(0xb4, 0xb8, 0xc0);
}

struct Look {
    double gap;          // between keys, in key units
    double corner;       // of a key, in key units
    double top_inset;    // the key's top face inside its base, in key units
    double body_margin;  // the case around the keys, in key units
    bool outline;        // dark edge around every key
    bool smooth;         // antialiased edges; off where every pixel must take one palette colour
};

// Draws `rows` flat, one key unit being 1 x 1, through `slant`, which maps the rectangle of the
// keyboard's case onto the picture.
void DrawKeyboard(QPainter& painter, const std::vector<Row>& rows, double width,
                  const QPolygonF& on_picture, const Look& look) {
    const double m = look.body_margin;
    const QRectF body(-m, -m, width + 2 * m, rows.size() + 2 * m);
    const QPolygonF flat({body.topLeft(), body.topRight(), body.bottomRight(), body.bottomLeft()});
    QTransform slant;
    if (!QTransform::quadToQuad(flat, on_picture, slant)) {
        std::fprintf(stderr, "make_picture: the keyboard's outline is not a quadrangle\n");
        std::exit(1);
    }

    // Every shape is mapped through the slant here rather than by the painter's transform: the
    // slant is a perspective one, which an SVG file cannot hold as a transform.
    const auto on_slant = [&slant](const QPainterPath& flat_path) { return slant.map(flat_path); };
    const auto rounded = [](const QRectF& rect, double radius) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        return path;
    };
    const auto shade = [&slant](const QRectF& rect, const QColor& top, const QColor& bottom) {
        QLinearGradient gradient(slant.map(rect.topLeft()), slant.map(rect.bottomLeft()));
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        return gradient;
    };
    // How many picture pixels a key unit takes in the middle of the keyboard, for line widths.
    const double unit =
        QLineF(slant.map(body.center()), slant.map(body.center() + QPointF(1, 0))).length();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, look.smooth);

    // The case: a darker rim under a lighter plate.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3a, 0x40, 0x4a));
    painter.drawPath(on_slant(rounded(body, 0.45)));
    const QRectF plate = body.adjusted(0.12, 0.12, -0.12, -0.12);
    painter.setBrush(shade(body, QColor(0x5c, 0x64, 0x70), QColor(0x48, 0x4f, 0x5a)));
    painter.drawPath(on_slant(rounded(plate, 0.35)));

    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (const Key& key : rows[r]) {
            const QRectF base(key.left + look.gap / 2, r + look.gap / 2, key.width - look.gap,
                              1 - look.gap);
            const QColor colour = ZoneColour(key.zone);
            painter.setPen(look.outline ? QPen(QColor(0x22, 0x26, 0x2c), 0.06 * unit) : Qt::NoPen);
            painter.setBrush(colour.darker(135));
            painter.drawPath(on_slant(rounded(base, look.corner)));
            const double t = look.top_inset;
            const QRectF top = base.adjusted(t, t * 0.6, -t, -t * 1.6);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade(top, colour.lighter(118), colour));
            painter.drawPath(on_slant(rounded(top, look.corner * 0.8)));
            if (key.home_bump) {
                painter.setBrush(colour.darker(160));
                QPainterPath bump;
                bump.addRect(QRectF(top.center().x() - 0.18, top.bottom() - 0.22, 0.36, 0.08));
                painter.drawPath(on_slant(bump));
            }
        }
    }
    painter.restore();
}

QImage AboutPicture() {
    QImage image(113, 88, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 88);
    sky.setColorAt(0, QColor(0xe4, 0xee, 0xfa));
    sky.setColorAt(1, QColor(0xfb, 0xfc, 0xff));
    painter.fillRect(image.rect(), sky);

    // A soft shadow on the "desk" under the keyboard.
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shadow(QPointF(57, 70), 56);
    shadow.setColorAt(0, QColor(0x70, 0x80, 0x98, 110));
    shadow.setColorAt(1, QColor(0x70, 0x80, 0x98, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(QPointF(57, 70), 56, 14);

    // Seen from the front and above: the far edge narrower and higher, the whole tilted a
    // little to the right.
    const QPolygonF on_picture(
        {QPointF(19, 12), QPointF(107, 20), QPointF(104, 70), QPointF(3, 62)});
    DrawKeyboard(painter, FullKeyboard(), 15, on_picture,
                 Look{.gap = 0.14,
                      .corner = 0.16,
                      .top_inset = 0.12,
                      .body_margin = 0.35,
                      .outline = false,
                      .smooth = true});
    return image;
}

// The 16 colours of the icon; entry 0 is the transparent background.
std::vector<QRgb> IconPalette() {
    std::vector<QRgb> palette = {qRgba(0, 0, 0, 0),      qRgb(0x22, 0x26, 0x2c),
                                 qRgb(0x3a, 0x40, 0x4a), qRgb(0x52, 0x5a, 0x66),
                                 qRgb(0xb4, 0xb8, 0xc0), qRgb(0xf4, 0xf4, 0xf4)};
    for (Zone zone : {Zone::Pinky, Zone::Ring, Zone::Middle, Zone::IndexLeft, Zone::IndexRight}) {
        palette.push_back(ZoneColour(zone).rgb());
        palette.push_back(ZoneColour(zone).darker(135).rgb());
    }
    return palette;
}

int Distance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Maps every pixel to the nearest palette colour; pixels less than half covered become the
// transparent background.
QImage ToPalette(const QImage& picture, const std::vector<QRgb>& palette) {
    QImage indexed(picture.size(), QImage::Format_Indexed8);
    indexed.setColorTable(QList<QRgb>(palette.begin(), palette.end()));
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            int best = 0;
            if (qAlpha(pixel) >= 128) {
                best = 1;
                for (std::size_t i = 2; i < palette.size(); ++i) {
                    if (Distance(pixel, palette[i]) < Distance(pixel, palette[best])) {
                        best = static_cast<int>(i);
                    }
                }
            }
            indexed.setPixel(x, y, static_cast<uint>(best));
        }
    }
    return indexed;
}

// The icon's keyboard on a square of `size` pixels. Strongly slanted: the keyboard lies on the
// desk and points to the upper right.
void DrawIcon(QPainter& painter, double size, Look look) {
    const double k = size / 32;
    const QPolygonF on_picture({QPointF(6 * k, 3 * k), QPointF(31 * k, 9 * k),
                                QPointF(27 * k, 29 * k), QPointF(0, 22 * k)});
    DrawKeyboard(painter, SmallKeyboard(), 5.5, on_picture, look);
}

// 32 pixels, the program's own window icon: hard edges in 16 colours, every pixel one of them.
constexpr Look kPaletteIconLook{.gap = 0.3,
                                .corner = 0.1,
                                .top_inset = 0.0,
                                .body_margin = 0.3,
                                .outline = false,
                                .smooth = false};
// Smaller ones for the desktop: the same with smooth edges.
constexpr Look kSmallIconLook = [] {
    Look look = kPaletteIconLook;
    look.smooth = true;
    return look;
}();
// Larger: smooth edges, outlined keys with a lit top face.
constexpr Look kLargeIconLook{.gap = 0.22,
                              .corner = 0.14,
                              .top_inset = 0.1,
                              .body_margin = 0.3,
                              .outline = true,
                              .smooth = true};

QImage IconPicture() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawIcon(painter, 32, kPaletteIconLook);
    painter.end();
    return ToPalette(image, IconPalette());
}

// The desktop theme's icon of `size` pixels; at 32 it is the window's own.
QImage ThemeIcon(int size) {
    if (size == 32) {
        return IconPicture();
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawIcon(painter, size, size < 32 ? kSmallIconLook : kLargeIconLook);
    painter.end();
    return image;
}

// The scalable icon as SVG text, 256 units square. Qt's generator gives every group the font
// of the painter, which the icon does not use (and without an application it is an invalid
// size of -1), and sizes in millimetres; both are taken out.
QByteArray ScalableIcon() {
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRectF(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("Kalvexo"));
    QPainter painter(&svg);
    DrawIcon(painter, 256, kLargeIconLook);
    painter.end();
    QString text = QString::fromUtf8(buffer.data());
    text.remove(QRegularExpression(QStringLiteral(R"( font-(family|size|style|weight)="[^"]*")")));
    text.replace(QRegularExpression(QStringLiteral(R"((width|height)="[0-9.]+mm")")),
                 QStringLiteral(R"(\1="256")"));
    return text.toUtf8();
}

// The icons of the desktop's theme under `folder`; false with a message on failure.
bool WriteThemeIcons(const QString& folder) {
    const QString name = QStringLiteral("io.github.kalvexo.Kalvexo");
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString apps = folder + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(apps) || !ThemeIcon(size).save(apps + '/' + name + ".png", "PNG")) {
            std::fprintf(stderr, "%s: cannot write the %d-pixel icon\n", qPrintable(apps), size);
            return false;
        }
    }
    const QString scalable = folder + QStringLiteral("/scalable/apps");
    QSaveFile svg(scalable + '/' + name + ".svg");
    if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(ScalableIcon()) < 0 || !svg.commit()) {
        std::fprintf(stderr, "%s: cannot write the scalable icon\n", qPrintable(svg.fileName()));
        return false;
    }
    return true;
}

bool WriteJpeg(const QImage& picture, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::perror(path);
        return false;
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);  // a failure ends the tool with libjpeg's message
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    // No chroma subsampling: the small coloured keys stay sharp.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(file) != 0) {
        std::perror(path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_picture ABOUT.jpg ICON.png [THEME_FOLDER]\n");
        return 2;
    }
    if (!WriteJpeg(AboutPicture(), argv[1])) {
        return 1;
    }
    if (!IconPicture().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write the icon\n", argv[2]);
        return 1;
    }
    if (argc == 4 && !WriteThemeIcons(QString::fromLocal8Bit(argv[3]))) {
        return 1;
    }
    return 0;
}
