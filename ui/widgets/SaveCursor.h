#pragma once

#include <Qt>

// Shows a busy cursor for the length of a scope and puts the previous one back
// however the scope is left.
class TSaveCursor
{
public:
    explicit TSaveCursor(Qt::CursorShape shape = Qt::WaitCursor);
    ~TSaveCursor();

    TSaveCursor(const TSaveCursor&) = delete;
    TSaveCursor& operator=(const TSaveCursor&) = delete;
};
