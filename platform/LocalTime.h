#pragma once

#include <ctime>

// The calendar time of the computer's time zone for a moment; false when the
// system cannot convert it.
bool ToLocalTime(std::time_t time, std::tm& local);
