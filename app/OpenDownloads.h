#pragma once

#include "session/DownloadOpening.h"

#include <QStringList>
#include <memory>

class TFormECMMain;

// Starts reading the first of the saved downloads named on the command line,
// on a worker, so that it is read while the window is being made and shown;
// null for an empty list.
std::unique_ptr<TDownloadOpening> StartOpeningDownloads(const QStringList& files);

// Opens in the window the saved downloads named on the command line (a
// double-click on a .ecmdump file starts the program with it), the first one
// through the reading started for it, if any. Runs once the window is shown;
// nothing happens for an empty list.
void OpenDownloadFiles(TFormECMMain& window, const QStringList& files,
                       std::unique_ptr<TDownloadOpening> first = nullptr);
