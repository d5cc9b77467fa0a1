/*
 * Plays service browsing and host look-up from tables filled by AddService and Add. Browse and
 * Resolve build a request that holds one prepared reply per matching service; WaitReadable tells
 * whether one is left, and each ProcessResult delivers one on the caller's thread. Once the
 * replies are used up, waiting only advances the shared FakeClock, which must outlive the
 * requests. Mutexes guard the tables and logs, so a test may fill and read them while a worker
 * asks.
 */
#pragma once
// Service discovery and host look-up with tables of answers; both record what was asked.
// Usable from a worker thread. Waits for answers that never come move the fake clock
// instead of taking real time.

#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <atomic>

#include "fakes/FakeClock.h"
#include "platform/HostLookup.h"
#include "platform/ServiceDiscovery.h"

class FakeServiceDiscovery : public ServiceDiscovery
{
public:
  struct Service
  {
    QString Type; // "_smb._tcp"
    QString Name;
    QString HostTarget; // "MyNAS.local."
  };
  explicit FakeServiceDiscovery(FakeClock* Time) : FClock(Time) { SetServiceDiscovery(this); }
  ~FakeServiceDiscovery() override { SetServiceDiscovery(nullptr); }

  void AddService(const Service& S)
  {
    QMutexLocker L(&FLock);
    FServices << S;
  }
  QStringList Browsed() const
  {
    QMutexLocker L(&FLock);
    return FBrowsed;
  }
  std::atomic<bool> BrowseStarts{true};

  std::unique_ptr<DNSSDRequest> Browse(const QString& Type, BrowseReply Reply) override
  {
    QMutexLocker L(&FLock);
    // Logged even when BrowseStarts is false and the caller gets no request.
    FBrowsed << Type;
    if (!BrowseStarts)
      return nullptr;
    // Matches are copied now; a service added later reaches only later requests.
    QList<std::function<void()>> Answers;
    for (const Service& S : FServices)
      if (S.Type == Type)
        Answers << [Reply, S]() { Reply(0, 1, S.Name, S.Type + ".", QStringLiteral("local.")); };
    return std::make_unique<Request>(FClock, Answers);
  }
  std::unique_ptr<DNSSDRequest> Resolve(quint32, const QString& Name, const QString& Type, const QString&,
                                        ResolveReply Reply) override
  {
    QMutexLocker L(&FLock);
    QList<std::function<void()>> Answers;
    // Browse reports the type with a trailing dot, so "_smb._tcp" in the table matches
    // "_smb._tcp." here.
    for (const Service& S : FServices)
      if (S.Name == Name && S.Type + "." == Type)
        Answers << [Reply, S]() { Reply(0, S.HostTarget); };
    return std::make_unique<Request>(FClock, Answers);
  }

private:
  class Request : public DNSSDRequest
  {
  public:
    Request(FakeClock* C, QList<std::function<void()>> A) : FClock(C), FAnswers(std::move(A)) {}
    bool WaitReadable(int TimeoutMS) override
    {
      if (!FAnswers.isEmpty())
        return true;
      // The whole timeout passes on the fake clock at once, so a deadline on that clock comes
      // nearer without real waiting; the short sleep gives other threads a turn.
      FClock->Advance(TimeoutMS);
      QThread::msleep(1);
      return false;
    }
    bool ProcessResult() override
    {
      if (FAnswers.isEmpty())
        return false;
      FAnswers.takeFirst()();
      return true;
    }

  private:
    FakeClock* FClock;
    QList<std::function<void()>> FAnswers;
  };
  FakeClock* FClock;
  mutable QMutex FLock;
  QList<Service> FServices;
  QStringList FBrowsed;
};

class FakeHostLookup : public HostLookup
{
public:
  FakeHostLookup() { SetHostLookup(this); }
  ~FakeHostLookup() override { SetHostLookup(nullptr); }
  void Add(const QString& Name, const QString& Official, const QStringList& Addresses)
  {
    QMutexLocker L(&FLock);
    // Keys are lower case so that look-ups ignore case; adding a name again replaces its entry.
    FHosts[Name.toLower()] = HostEntry{Official, Addresses};
  }
  QStringList Asked() const
  {
    QMutexLocker L(&FLock);
    return FAsked;
  }
  // A look-up of this name waits until Release() or until it is abandoned.
  void HoldName(const QString& Name)
  {
    QMutexLocker L(&FLock);
    FHeld = Name;
  }
  // Stays in force: after it, a later HoldName holds nothing.
  void Release() { FReleased = true; }
  std::atomic<bool> Abandoned{false};

  std::optional<HostEntry> Lookup(const QString& Name, const std::function<bool()>& Abandon) override
  {
    // The lock is given up before the wait, so that Asked and Add still work while a look-up is
    // held.
    QString Held;
    {
      QMutexLocker L(&FLock);
      FAsked << Name;
      Held = FHeld;
    }
    if (Name == Held)
      while (!FReleased) {
        if (Abandon && Abandon()) {
          Abandoned = true;
          return std::nullopt;
        }
        QThread::msleep(5);
      }
    QMutexLocker L(&FLock);
    if (!FHosts.contains(Name.toLower()))
      return std::nullopt;
    return FHosts[Name.toLower()];
  }

private:
  mutable QMutex FLock;
  QMap<QString, HostEntry> FHosts;
  QStringList FAsked;
  QString FHeld;
  std::atomic<bool> FReleased{false};
};
