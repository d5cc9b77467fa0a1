// Alias lookups: which servers are queued, and how each result is stored.

#include "app/main/main.h"

void TVelkaro::RequestAliasLookup(qint32 ShareIndex)
{
  FSystemEvents->RequestAliasLookup(ShareIndex);
}

void TVelkaro::AliasLookupResult(TNetworkAliasLookupWorkerThread* Sender, const QString& OriginalInput,
                                 const QString& Aliases)
{
  Q_UNUSED(Sender);
  FSystemEvents->AliasLookupResult(OriginalInput, Aliases);
}
