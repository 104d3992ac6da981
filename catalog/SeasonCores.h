#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class TCatalogDatabase;

// One core of the season as the season list shows it: what the catalogue
// knows of its download and, when the depth log names it, where it lies.
struct TSeasonCore
{
    QString name;
    QString path; // its download
    int32_t key = 0;
    qint64 recorded = 0; // seconds since 1970
    int points = 0;
    QStringList marks;
    QString serial;
    bool complete = false;
    std::optional<double> topDepthM;
    // Top depth plus the logged length, or else the length the positions span.
    std::optional<double> bottomDepthM;
};

// Every core of every catalogued download, ordered by recording time.
std::vector<TSeasonCore> ReadSeasonCores(const TCatalogDatabase& database);
