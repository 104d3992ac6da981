#pragma once

#include <QFont>

// The system's user-interface face at the given size.
QFont UiFont(qreal pointSize, bool bold = false);

// A monospaced face, so that the columns of data lines line up.
QFont MonoFont(qreal pointSize);
