#pragma once

#include "catalog/DepthLogRow.h"

#include <QString>
#include <vector>

class TCatalogDatabase;

// The depth log in the catalogue, one row per core name. It is the one thing
// only the catalogue holds: nothing that rebuilds the list of downloads
// touches it. Every change is one transaction.

// Every row, ordered by top depth and then name.
std::vector<TDepthLogRow> ReadDepthLog(const TCatalogDatabase& database);

// Adds the row or replaces the one of the same name. When it replaces the row
// of another name (a renamed core), that row goes in the same transaction.
// Raises Exception when the name is empty or the values are not finite.
void PutDepthLogRow(const TCatalogDatabase& database, const TDepthLogRow& row,
                    const QString& replacedName = QString());

// Adds or replaces every row given, all or none.
void PutDepthLogRows(const TCatalogDatabase& database, const std::vector<TDepthLogRow>& rows);

void RemoveDepthLogRow(const TCatalogDatabase& database, const QString& name);
