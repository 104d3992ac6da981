#include "app/OpenDownloads.h"

#include "ui/main/fMain.h"

#include <QMetaObject>

void OpenDownloadFiles(TFormECMMain& window, const QStringList& files)
{
    if (files.isEmpty())
        return;
    // After the window has appeared, so a message has a window to stand on.
    // One download is shown at a time: each file in turn, the last one stays.
    QMetaObject::invokeMethod(
        &window,
        [&window, files] {
            for (const QString& file : files)
                window.OpenDownload(file);
        },
        Qt::QueuedConnection);
}
