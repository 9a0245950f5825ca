#include "platform/fixedpitch.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <algorithm>

namespace {

// The families fontconfig's rules put in place of `requested`, most preferred first: each name
// followed by the faces it stands for, its metric-compatible faces and the preferred faces of a
// generic name.
QStringList PreferredFaces(const QStringList& requested) {
    QStringList faces;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return faces;
    }
    for (const QString& name : requested) {
        const QByteArray utf8 = name.toUtf8();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        faces << QString::fromUtf8(reinterpret_cast<const char*>(family));
    }
    FcPatternDestroy(pattern);
    return faces;
}

// The first installed face that fontconfig prefers for `requested`; `fallback`'s face as Qt's
// own search finds it when fontconfig names nothing installed.
QString FirstInstalledFace(const QStringList& requested, const QFont& fallback) {
    const QStringList faces = PreferredFaces(requested);
    const auto found = std::find_if(faces.begin(), faces.end(), &FaceInstalled);
    return found == faces.end() ? QFontInfo(fallback).family() : *found;
}

}  // namespace

bool FaceInstalled(const QString& face) {
    // Not QFontDatabase::hasFamily: that one also accepts names such as "monospace" that
    // fontconfig replaces by another face.
    return !face.isEmpty() && QFontDatabase::families().contains(face, Qt::CaseInsensitive);
}

QString SystemFixedPitchFace() {
    // Usually "monospace", which Qt lists as a family of its own standing for fontconfig's choice;
    // the face that choice falls on is wanted, by its own name.
    static const QString face = [] {
        const QFont requested = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return FirstInstalledFace({requested.family()}, requested);
    }();
    return face;
}

QString FixedPitchStandIn(const QString& face) {
    if (FaceInstalled(face)) {
        return face;
    }
    // As Qt's search for a missing fixed-pitch face asks: the face, then the generic name.
    QFont fallback(face);
    fallback.setStyleHint(QFont::TypeWriter);
    fallback.setFixedPitch(true);
    return FirstInstalledFace({face, QStringLiteral("monospace")}, fallback);
}

QFont DrawableFixedPitchFont(const QFont& font) {
    QFont drawable = font;
    drawable.setFamily(FixedPitchStandIn(font.family()));
    return drawable;
}
