/*
 * Hands log entries to one registered sink; its owner must unregister it before deleting it.
 */
#include "core/vlk_LogSink.h"

namespace {
TLogSink* TheSink = nullptr;
}

void SetLogSink(TLogSink* Sink) { TheSink = Sink; }
TLogSink* CurrentLogSink() { return TheSink; }

void AddToLog(const QString& Text, bool BlankLineBefore)
{
  if (TheSink)
    TheSink->AddToLog(Text, BlankLineBefore);
}
