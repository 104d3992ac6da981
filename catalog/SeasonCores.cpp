/*
 * Reads one TSeasonCore per catalogued core and joins it to its download. A left join on the name
 * links it to the depth log, so a core without a log row still appears, with no depth.
 */
#include "catalog/SeasonCores.h"

#include "catalog/CatalogDatabase.h"

std::vector<TSeasonCore> ReadSeasonCores(const TCatalogDatabase& database)
{
    QSqlQuery query = database.Run(QStringLiteral(
        "SELECT c.name, d.path, c.core_key, c.recorded, c.points, c.marks, d.serial, d.complete, "
        "l.top_depth_m, l.length_m, c.position_min, c.position_max "
        "FROM cores c JOIN downloads d ON d.id = c.download_id "
        "LEFT JOIN depth_log l ON l.name = c.name "
        "ORDER BY c.recorded, d.path, c.core_key"));
    std::vector<TSeasonCore> cores;
    while (query.next()) {
        TSeasonCore core;
        core.name = query.value(0).toString();
        core.path = query.value(1).toString();
        core.key = query.value(2).toInt();
        core.recorded = query.value(3).toLongLong();
        core.points = query.value(4).toInt();
        // Marks are one comma-joined text; SkipEmptyParts turns an empty text into an empty list.
        core.marks = query.value(5).toString().split(u',', Qt::SkipEmptyParts);
        core.serial = query.value(6).toString();
        core.complete = query.value(7).toInt() != 0;
        if (!query.value(8).isNull()) {
            const double top = query.value(8).toDouble();
            core.topDepthM = top;
            // The logged length is used first, and without it the span of positions stands in. A
            // top of 12.0 with no length and positions 0.3 to 1.2 gives a bottom of 12.9.
            if (!query.value(9).isNull())
                core.bottomDepthM = top + query.value(9).toDouble();
            else if (!query.value(10).isNull() && !query.value(11).isNull())
                core.bottomDepthM = top + (query.value(11).toDouble() - query.value(10).toDouble());
        }
        cores.push_back(std::move(core));
    }
    return cores;
}
