#pragma once

#include <QByteArray>
#include <QString>

// Creates the file only if no file of that name exists and writes all of
// `bytes`; false when the name is taken. Raises Exception naming the file
// when it cannot be made or written (a half-written file of ours is removed).
bool WriteNewFile(const QString& path, const QByteArray& bytes);

// "<folder>/<stem>.<suffix>", or "<stem> (2).<suffix>", ... for the first
// free name; returns the path written.
QString WriteNumberedNewFile(const QString& folder, const QString& stem, const QString& suffix,
                             const QByteArray& bytes);
