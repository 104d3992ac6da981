#pragma once

#include <QString>

// The texts the main window shows about what it holds and where it is
// connected, each built from every fact it depends on, so that no command
// that changes one fact loses another.

// The text with each control character (a line break, a tab, an escape)
// replaced by U+FFFD, so that a file name can neither break a line of the
// log nor the window's title into several.
QString OneLineText(const QString& text);

// "ECM Control software", then the saved download shown (with
// " (incomplete)" when it is), then what is on the port of this run.
QString MainWindowTitle(const QString& shownFile, bool shownComplete,
                        const QString& runPortDescription);

// "Connected on " and the port that is open (the run's description when it
// is the run's port), or "Not connected.".
QString PortLabelText(bool open, const QString& openPort, const QString& runPort,
                      const QString& runPortDescription);

// A core's recording time (seconds since 1970) in the computer's local time,
// "yy-MM-dd HH:mm:ss", or "Unknown Time" for a time the core could not give.
QString RecordedTimeText(qint64 seconds);
