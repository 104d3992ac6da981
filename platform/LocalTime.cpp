#include "platform/LocalTime.h"

bool ToLocalTime(std::time_t time, std::tm& local)
{
    // The reentrant form: the log writers convert on their own threads.
    return localtime_r(&time, &local) != nullptr;
}
