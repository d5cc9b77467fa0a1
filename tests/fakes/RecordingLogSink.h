/*
 * Replaces the current log sink for its lifetime and then puts the former one back, so nested
 * sinks must be destroyed in reverse order. Entries are kept here and not passed on to the former
 * sink.
 */
#pragma once
// Collects log entries instead of showing them.

#include <QStringList>

#include "core/vlk_LogSink.h"

class RecordingLogSink : public TLogSink
{
public:
  struct Entry
  {
    QString Text;
    bool BlankLineBefore;
  };
  RecordingLogSink() : FPrevious(CurrentLogSink()) { SetLogSink(this); }
  ~RecordingLogSink() override { SetLogSink(FPrevious); }
  void AddToLog(const QString& Text, bool BlankLineBefore) override { Entries << Entry{Text, BlankLineBefore}; }
  QStringList Texts() const
  {
    QStringList T;
    for (const Entry& E : Entries)
      T << E.Text;
    return T;
  }
  void Clear() { Entries.clear(); }
  QList<Entry> Entries;

private:
  TLogSink* FPrevious;
};
