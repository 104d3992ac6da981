#pragma once

#include <QStringList>

class TFormECMMain;

// Opens in the window the saved downloads named on the command line (a
// double-click on a .ecmdump file starts the program with it). Runs once the
// window is shown; nothing happens for an empty list.
void OpenDownloadFiles(TFormECMMain& window, const QStringList& files);
