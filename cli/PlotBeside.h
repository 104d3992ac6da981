#pragma once

#include "plot/PlotFile.h"

#include <QString>
#include <QTemporaryDir>
#include <cstdint>

class TECMData;

// Plots of cores written beside their CSV files: the same folder and name
// with the format's suffix, " (2)", " (3)", ... when that is taken. A plot is
// drawn in a scratch folder first and then copied into a file that did not
// exist, so no file is ever replaced and no half-drawn plot is left behind.
// Needs a QGuiApplication (the offscreen platform will do).
class TPlotBeside
{
public:
    explicit TPlotBeside(TPlotFormat format);

    // Returns the path written. Raises Exception with the path and the reason.
    QString Write(const TECMData& data, int32_t key, bool metric, const QString& csvPath);

private:
    TPlotFormat m_format;
    QTemporaryDir m_scratch;
};
