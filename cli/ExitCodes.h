#pragma once

// Exit codes of ecm-export, each its own so that a script can tell them apart.
enum TExitCode : int
{
    ExitOk = 0,
    ExitFailure = 1,      // anything else, such as output that cannot be printed
    ExitUsage = 2,        // a wrong command line
    ExitNotADownload = 3, // a file that cannot be read as a download; nothing written
    ExitIncomplete = 4,   // an incomplete download without --allow-incomplete; nothing written
    ExitCannotWrite = 5   // a folder or file that cannot be written; earlier files stay
};
