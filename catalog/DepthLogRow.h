#pragma once

#include "record/DepthLog.h"

// One line of the drilling log as the catalogue keeps it: the record's own
// entry, so that the record takes the catalogue's rows as they are.
using TDepthLogRow = TDepthLogEntry;
