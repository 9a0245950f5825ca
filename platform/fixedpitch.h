#pragma once
// The system's fixed-pitch face, and drawing a face that is not installed with its stand-in.

#include <QFont>
#include <QString>

// Whether the font database lists `face` as a family of its own.
bool FaceInstalled(const QString& face);

// The face the system gives for a fixed-pitch request, as the font database names it
// ("DejaVu Sans Mono" where fontconfig's "monospace" stands for it). Found once per run from
// fontconfig's list of preferred faces, without a search through every installed font.
QString SystemFixedPitchFace();

// The installed face that draws `face` in a fixed-pitch font: `face` itself when installed,
// else the one fontconfig's rules put first in its place (a metric-compatible face, else the
// system's fixed-pitch one). That is the face Qt's fallback search through every installed font
// picks, found without that search.
QString FixedPitchStandIn(const QString& face);

// `font` asked for by FixedPitchStandIn of its face, ready to draw without a fallback search.
QFont DrawableFixedPitchFont(const QFont& font);
