#include "app/OpenDownloads.h"

#include "ui/main/fMain.h"

#include <QMetaObject>

std::unique_ptr<TDownloadOpening> StartOpeningDownloads(const QStringList& files)
{
    if (files.isEmpty())
        return nullptr;
    return std::make_unique<TDownloadOpening>(files.front());
}

void OpenDownloadFiles(TFormECMMain& window, const QStringList& files,
                       std::unique_ptr<TDownloadOpening> first)
{
    if (files.isEmpty())
        return;
    // After the window has appeared, so a message has a window to stand on.
    // One download is shown at a time: each file in turn, the last one stays.
    QMetaObject::invokeMethod(
        &window,
        [&window, files, first = std::move(first)]() mutable {
            window.OpenDownload(files.front(), std::move(first));
            for (qsizetype i = 1; i < files.size(); ++i)
                window.OpenDownload(files.at(i));
        },
        Qt::QueuedConnection);
}
