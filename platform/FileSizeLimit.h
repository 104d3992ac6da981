#pragma once

// A write past the account's file size limit (ulimit -f) ends the process
// with SIGXFSZ unless the signal is ignored; ignored, the write fails with
// EFBIG and the program reports it as it reports a full disk. Call once at
// start, before any file is written.
void FailWritesPastFileSizeLimit();
