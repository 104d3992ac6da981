/*
 * Ignoring SIGXFSZ turns an oversized write into an EFBIG failure.
 */
#include "platform/FileSizeLimit.h"

#include <csignal>

void FailWritesPastFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
