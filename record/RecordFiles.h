#pragma once

#include "platform/NewFile.h"

#include <QByteArray>
#include <QString>

// "<folder>/<stem>.<suffix>", or "<stem> (2).<suffix>", ... for the first
// free name; returns the path written.
QString WriteNumberedNewFile(const QString& folder, const QString& stem, const QString& suffix,
                             const QByteArray& bytes);
