#include "ui/widgets/SaveCursor.h"

#include <QCursor>
#include <QGuiApplication>

// Qt keeps the previous cursors on its override stack, so restoring pops one.
TSaveCursor::TSaveCursor(Qt::CursorShape shape)
{
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

TSaveCursor::~TSaveCursor()
{
    QGuiApplication::restoreOverrideCursor();
}
