/*
 * Runs a queue of lookups on one worker thread and hands each result to the thread that owns the
 * object. A host name is looked up directly; an address is found by browsing service types,
 * resolving each announced service to a host and keeping the host that owns the address. Query and
 * Aliases are shared without a lock, because the worker stands still during a delivery.
 * Termination is tested between the waits, so that Shutdown can end the body soon.
 */
#include "support/qnh_macOS_NetworkAliasLookup.h"

#include <QCoreApplication>
#include <QEvent>

#include "platform/AppTerminating.h"
#include "platform/Clock.h"
#include "platform/HostLookup.h"
#include "platform/ServiceDiscovery.h"

namespace {

constexpr uint StackSize = 4194304;
constexpr qint64 BrowseLimitMS = 2000;
constexpr int BrowseWaitMS = 200;
constexpr int ResolveWaitMS = 500;

// "nas" becomes "nas.local"; "nas.lan" has a dot and stays as it is.
QString NormalizeHostName(const QString& Name)
{
  return Name.contains(u'.') ? Name : Name + QStringLiteral(".local");
}

void AddUnique(QStringList& List, const QString& Entry)
{
  if (!List.contains(Entry, Qt::CaseInsensitive))
    List << Entry;
}

} // namespace

const QStringList TNetworkAliasLookupWorkerThread::ServiceTypes = {
    QStringLiteral("_smb._tcp"), QStringLiteral("_nfs._tcp"), QStringLiteral("_device-info._tcp")};

TNetworkAliasLookupWorkerThread::TNetworkAliasLookupWorkerThread(TOnServerDone OnResult) : OnResult(std::move(OnResult))
{
  // A quitting application stops the worker before its event loop is gone.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &TNetworkAliasLookupWorkerThread::Shutdown);
  // The stack size only takes effect when set before start().
  setStackSize(StackSize);
  start();
}

TNetworkAliasLookupWorkerThread::~TNetworkAliasLookupWorkerThread()
{
  Shutdown();
  QMutexLocker L(&Lock);
  Requests.clear();
  QueuedFolded.clear();
}

void TNetworkAliasLookupWorkerThread::Shutdown()
{
  // The flag is raised before the wake-up, and the wake-up needs Lock: the body tests the flag
  // under the same lock, so the signal cannot fall between its test and its wait.
  requestInterruption();
  {
    QMutexLocker L(&Lock);
    RequestOrEnd.wakeAll();
  }
  // The body may be waiting in a delivery to this (the GUI) thread: answering it
  // lets the body see Terminated and end. Every other wait of the body is short.
  while (!wait(10))
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool TNetworkAliasLookupWorkerThread::Terminated() const
{
  return isInterruptionRequested() || ApplicationTerminating();
}

void TNetworkAliasLookupWorkerThread::AddLookupRequest(const QString& NameOrAddress)
{
  QMutexLocker L(&Lock);
  // Only waiting requests count as duplicates. Once run() has taken a text, the same text may be
  // queued again, even while its lookup is still going on.
  const QString Folded = NameOrAddress.toCaseFolded();
  if (!QueuedFolded.contains(Folded)) {
    QueuedFolded.insert(Folded);
    Requests << NameOrAddress;
    RequestOrEnd.wakeOne();
  }
}

void TNetworkAliasLookupWorkerThread::run()
{
  while (!Terminated()) {
    QString Taken;
    {
      QMutexLocker L(&Lock);
      // Tested in a loop, since a wait may also end without a new request.
      while (Requests.isEmpty() && !Terminated())
        RequestOrEnd.wait(&Lock);
      if (Terminated())
        break;
      Taken = Requests.takeFirst();
      // Leaves the set under the same lock as the list, so that both hold the same requests.
      QueuedFolded.remove(Taken.toCaseFolded());
    }
    if (Taken.isEmpty()) // dropped
      continue;
    Query = Taken;
    const QString Found = LookupAliases(Query);
    Aliases = Found.isEmpty() ? Query : Found;
    if (!Terminated())
      QMetaObject::invokeMethod(
          this, [this]() { DeliverResult(); }, Qt::BlockingQueuedConnection);
  }
}

void TNetworkAliasLookupWorkerThread::DeliverResult()
{
  // Tested again because termination may begin while the delivery is queued; Shutdown then answers
  // the waiting worker without calling OnResult.
  if (OnResult && !Terminated())
    OnResult(this, Query, Aliases);
}

QString TNetworkAliasLookupWorkerThread::LookupAliases(const QString& Query)
{
  QStringList Result;
  LookupTarget = Query;
  if (!Query.isEmpty() && !IsIPv4AddressText(Query)) {
    AddHostAliases(NormalizeHostName(Query), Result);
    return CommaText(Result);
  }
  // The first service type that yields a result ends the search.
  for (const QString& Type : ServiceTypes) {
    std::unique_ptr<DNSSDRequest> Browse = DNSSD().Browse(
        Type, [this, &Result](int Error, quint32 Interface, const QString& Name, const QString& T,
                              const QString& Domain) { BrowseReply(Error, Interface, Name, T, Domain, Result); });
    if (!Browse)
      continue;
    // Each type gets up to 2000 ms in waits of 200 ms, so termination is noticed between waits;
    // three silent types take about six seconds.
    const qint64 Start = SystemClock().MonotonicMS();
    while (!Terminated() && Result.isEmpty() && SystemClock().MonotonicMS() - Start < BrowseLimitMS)
      if (Browse->WaitReadable(BrowseWaitMS))
        Browse->ProcessResult();
    Browse.reset();
    if (!Result.isEmpty())
      break;
  }
  return CommaText(Result);
}

void TNetworkAliasLookupWorkerThread::BrowseReply(int Error, quint32 Interface, const QString& Name,
                                                  const QString& Type, const QString& Domain, QStringList& Result)
{
  if (Error != 0)
    return;
  std::unique_ptr<DNSSDRequest> Resolve =
      DNSSD().Resolve(Interface, Name, Type, Domain, [this, &Result](int ResolveError, const QString& HostTarget) {
        if (ResolveError == 0)
          AddHostAliases(HostTarget, Result);
      });
  if (!Resolve)
    return;
  if (Resolve->WaitReadable(ResolveWaitMS))
    Resolve->ProcessResult();
}

void TNetworkAliasLookupWorkerThread::AddHostAliases(const QString& Name, QStringList& Result)
{
  // The lookup is given the termination test, so that it can ask whether to go on.
  const std::optional<HostEntry> Host = HostLookups().Lookup(Name, [this]() { return Terminated(); });
  if (!Host || Host->Addresses.isEmpty())
    return;
  // A fully qualified name may end in a dot: "nas.local." is listed as "nas.local".
  QString Full = Host->OfficialName;
  if (Full.endsWith(u'.'))
    Full.chop(1);
  // An address request counts only for the host that owns that address.
  const bool Counts = Host->Addresses.contains(LookupTarget) || !IsIPv4AddressText(LookupTarget);
  if (!Counts)
    return;
  AddUnique(Result, Full);
  // For "nas.local" this adds "nas"; a name without a dot gives itself again and is dropped as a
  // duplicate.
  AddUnique(Result, Full.section(u'.', 0, 0));
  for (const QString& A : Host->Addresses)
    AddUnique(Result, A);
}

QString TNetworkAliasLookupWorkerThread::CommaText(const QStringList& Entries)
{
  QStringList Out;
  for (const QString& E : Entries) {
    // An empty entry is written as two double quotes, so that it stays visible between the commas.
    bool Quote = E.isEmpty();
    for (const QChar C : E)
      if (C.unicode() <= 0x20 || C == u',' || C == u'"') {
        Quote = true;
        break;
      }
    if (Quote)
      Out << u'"' + QString(E).replace(u'"', QStringLiteral("\"\"")) + u'"';
    else
      Out << E;
  }
  return Out.join(u',');
}
