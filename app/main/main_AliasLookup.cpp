// Alias lookups: which servers are queued, and how each result is stored.

#include "app/log/log.h"
#include "app/main/main.h"

// Until the requests are built, a request is only logged as ignored.
void TVelkaro::RequestAliasLookup(qint32 ShareIndex)
{
  LogWindow->AddToLog(QStringLiteral("- Network Alias Lookup Request Ignored, Invalid NetworkShare Index (%1)")
                          .arg(ShareIndex),
                      false);
}
