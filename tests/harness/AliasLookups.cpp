/*
 * Turns the thread's callback into a blocking call: Of queues a request, then pumps events until
 * the callback has stored an answer under the same text.
 */
#include "harness/AliasLookups.h"

#include "harness/PrivateBus.h"
#include "support/qnh_macOS_NetworkAliasLookup.h"

AliasLookups::AliasLookups()
    : Thread(new TNetworkAliasLookupWorkerThread(
          [this](TNetworkAliasLookupWorkerThread*, const QString& In, const QString& A) { Results[In] = A; }))
{
}

AliasLookups::~AliasLookups()
{
  delete Thread;
}

QString AliasLookups::Of(const QString& Request, int TimeoutMS)
{
  Thread->AddLookupRequest(Request);
  if (!PumpUntil([&]() { return Results.contains(Request); }, TimeoutMS))
    return "(no result)";
  // Taking the answer out makes a repeated request wait for a new one.
  return Results.take(Request);
}
