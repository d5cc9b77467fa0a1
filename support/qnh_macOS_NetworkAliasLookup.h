#pragma once
// A worker thread that finds the other names and addresses of servers: for a host
// name its full name, short name and IPv4 addresses; for an IPv4 address the
// service-discovery host that owns it, with that host's names and addresses.
// Each result reaches the GUI thread through OnResult while the worker waits.

#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <functional>

#include "platform/AppTerminating.h"

class TNetworkAliasLookupWorkerThread;

// Aliases is a comma text of the names and addresses found, or the request itself.
using TOnServerDone =
    std::function<void(TNetworkAliasLookupWorkerThread* Sender, const QString& OriginalInput, const QString& Aliases)>;

class TNetworkAliasLookupWorkerThread : public QThread
{
  Q_OBJECT
public:
  // Starts running at once.
  explicit TNetworkAliasLookupWorkerThread(TOnServerDone OnResult);
  // Stops the thread; returns once its body has ended. Never waits on a blocked delivery.
  ~TNetworkAliasLookupWorkerThread() override;

  // Queues NameOrAddress unless an equal text (letter case ignored) is queued already.
  void AddLookupRequest(const QString& NameOrAddress);

  // The service types browsed for an address, in order.
  static const QStringList ServiceTypes;
  // Entries joined by ","; an entry with a blank, a control character, a comma or a
  // double quote stands in double quotes, inner double quotes doubled.
  static QString CommaText(const QStringList& Entries);

protected:
  void run() override; // the thread body

private:
  bool Terminated() const;
  QString LookupAliases(const QString& Query);
  void AddHostAliases(const QString& Name, QStringList& Result);
  void BrowseReply(int Error, quint32 Interface, const QString& Name, const QString& Type, const QString& Domain,
                   QStringList& Result);
  void DeliverResult();
  // Ends the body and answers a delivery it may be waiting in.
  void Shutdown();

  QStringList Requests;
  // The queued texts case-folded, so that a queue of thousands of servers is not searched
  // through for every new request.
  QSet<QString> QueuedFolded;
  QMutex Lock;
  TOnServerDone OnResult;
  QString Query;
  QString Aliases;
  QString LookupTarget;
  // Signalled under Lock by a new request and by the end of the thread; the idle body
  // blocks on it and never wakes otherwise.
  QWaitCondition RequestOrEnd;
  TerminationWake WakeOnQuit{Lock, RequestOrEnd};
};
