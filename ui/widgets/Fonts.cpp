/*
 * Makes fonts from the application's UI font, or from a monospaced face, at a given point size.
 */
#include "ui/widgets/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

QFont UiFont(qreal pointSize, bool bold)
{
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont MonoFont(qreal pointSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    // QFontInfo gives the face actually matched; when that face is not fixed-pitch, the system's
    // fixed font is used.
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    return font;
}
