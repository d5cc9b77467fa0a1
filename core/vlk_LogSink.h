#pragma once
// The program's log, as the units below the main window reach it. The log window
// registers itself at start-up; tests register a recording sink.

#include <QString>

class TLogSink
{
public:
  virtual ~TLogSink() = default;
  virtual void AddToLog(const QString& Text, bool BlankLineBefore) = 0;
};

// Installs Sink (not owned); nullptr removes it, and entries are then dropped.
void SetLogSink(TLogSink* Sink);
TLogSink* CurrentLogSink();
// Writes one entry to the log (GUI thread only).
void AddToLog(const QString& Text, bool BlankLineBefore);
