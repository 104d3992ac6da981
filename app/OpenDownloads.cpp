#include "app/OpenDownloads.h"

#include "ui/Dialogs.h"
#include "ui/fMain.h"

#include <QDir>
#include <QMetaObject>
#include <cstdio>

void OpenDownloadFiles(TFormECMMain& window, const QStringList& files)
{
    if (files.isEmpty())
        return;
    QStringList shown;
    for (const QString& file : files)
        shown.append(QDir::toNativeSeparators(file));
    const QString message =
        QStringLiteral("This version cannot open saved downloads yet; not opened:\n") +
        shown.join(u'\n');
    std::fprintf(stderr, "%s\n", qPrintable(message));
    // After the window has appeared, so the box has a window to stand on.
    QMetaObject::invokeMethod(
        &window,
        [&window, message] {
            Dialogs().Message(&window, TBoxIcon::Information, ApplicationTitle(), message);
        },
        Qt::QueuedConnection);
}
