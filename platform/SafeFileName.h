#pragma once

#include <QString>

// A text (a core's name, a unit's serial) as part of a file or folder name:
// at most 64 characters, and every character that could leave the folder or
// that other systems refuse in a name (control codes, DEL, a lone half of a
// surrogate pair, " * / : < > ? \ |) becomes "_".
QString SafeFileNamePart(const QString& text);
