#pragma once

#include "record/DepthLog.h"

#include <QByteArray>
#include <QString>

// The depth log as drilling logs keep it: "name,top_depth_m[,bottom_depth_m]",
// one core a line, depths in metres with ".". A header line, empty lines and
// lines starting with "#" are skipped; a name may be quoted ("...", with ""
// for a quote). The bottom depth gives the core's length.

// Raises Exception naming the line for anything else: a missing name or top
// depth, a number that is not one, a bottom above the top, a name given
// twice, more than three fields.
TDepthLog ParseDepthLogCsv(const QString& text);

// UTF-8, CR LF, with a header line; a bottom depth where the entry has a
// length. Reading it back gives the same names, top depths and lengths.
QByteArray DepthLogCsvText(const TDepthLog& log);

// Far more than a drilling log of a whole borehole holds.
inline constexpr qint64 MaxDepthLogBytes = qint64(16) << 20;

// Reads a plain file of at most MaxDepthLogBytes; raises Exception naming the
// file and, for its content, the line.
TDepthLog ReadDepthLogCsv(const QString& path);

// Takes the top depths and lengths of `imported` into `log`: names it holds
// keep their direction, trims and note; other names are added at the end.
void MergeDepthLog(TDepthLog& log, const TDepthLog& imported);
