/*
 * Drives the alias lookup worker thread against fake service discovery and fake host lookups, and
 * checks the comma separated text it hands back. A test queues requests with AddLookupRequest, the
 * worker takes them one after the other, and the callback appends each outcome to Got. Delivery
 * needs the main thread's event loop, so a test reads Got only after WaitFor has turned it.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "fakes/FakeNameServices.h"
#include "harness/PrivateBus.h"
#include "platform/AppTerminating.h"
#include "support/qnh_macOS_NetworkAliasLookup.h"

namespace {

struct Result
{
  QString Input;
  QString Aliases;
  bool InGuiThread;
  TNetworkAliasLookupWorkerThread* Sender;
};

class qnh_macOS_NetworkAliasLookup_Thread : public ::testing::Test
{
protected:
  qnh_macOS_NetworkAliasLookup_Thread() : DNSSDFake(&Time)
  {
    Hosts.Add("nas.local", "nas.local", {"192.168.1.5"});
    Hosts.Add("MyNAS.local.", "MyNAS.local.", {"192.168.1.5"});
    Hosts.Add("Other.local.", "Other.local.", {"192.168.1.9"});
    Hosts.Add("4nas.local", "4nas.local", {"10.0.0.4"});
    Hosts.Add("twice.local", "TWICE.local", {"10.0.0.2", "10.0.0.3"});
    Hosts.Add("odd.local", "odd \"name\".local", {"10.0.0.6"});
    Hosts.Add("bare", "bare", {"10.0.0.7"});
    Hosts.Add("noaddress.local", "noaddress.local", {});
  }
  // The caller owns the thread and must delete it before the test body ends, since the callback
  // writes to the fixture through the captured this.
  TNetworkAliasLookupWorkerThread* NewThread()
  {
    return new TNetworkAliasLookupWorkerThread(
        [this](TNetworkAliasLookupWorkerThread* S, const QString& In, const QString& A) {
          Got << Result{In, A, QThread::currentThread() == qApp->thread(), S};
        });
  }
  // Returns as soon as Count results are there. With a short limit it also serves to show that no
  // further result arrives.
  bool WaitFor(int Count, int MaxMS = 5000)
  {
    return PumpUntil([&]() { return Got.size() >= Count; }, MaxMS);
  }
  // Declared ahead of DNSSDFake, whose constructor takes this clock's address: members are built
  // in declaration order.
  FakeClock Time;
  FakeServiceDiscovery DNSSDFake;
  FakeHostLookup Hosts;
  QList<Result> Got;
};

} // namespace

TEST_F(qnh_macOS_NetworkAliasLookup_Thread, NamesAndAddresses)
{
  DNSSDFake.AddService({"_nfs._tcp", "Other", "Other.local."});
  DNSSDFake.AddService({"_smb._tcp", "Other", "Other.local."});
  DNSSDFake.AddService({"_smb._tcp", "My NAS", "MyNAS.local."});
  const struct
  {
    const char* Request;
    const char* Aliases;
    QStringList Browsed; // service types browsed for it
  } Cases[] = {
      {"nas", "nas.local,nas,192.168.1.5", {}},
      {"192.168.1.5", "MyNAS.local,MyNAS,192.168.1.5", {"_smb._tcp"}},
      {"192.168.1.77", "192.168.1.77", {"_smb._tcp", "_nfs._tcp", "_device-info._tcp"}},
      {"4nas.local", "4nas.local,4nas,10.0.0.4", {}}, // a name, though it begins with a digit
      {"ghost", "ghost", {}},
      {"noaddress.local", "noaddress.local", {}},
      {"twice.local", "TWICE.local,TWICE,10.0.0.2,10.0.0.3", {}},
      {"odd.local", "\"odd \"\"name\"\".local\",\"odd \"\"name\"\"\",10.0.0.6", {}},
  };
  std::unique_ptr<TNetworkAliasLookupWorkerThread> T(NewThread());
  QStringList BrowsedBefore;
  for (const auto& C : Cases) {
    Got.clear();
    BrowsedBefore = DNSSDFake.Browsed();
    T->AddLookupRequest(C.Request);
    ASSERT_TRUE(WaitFor(1)) << C.Request;
    EXPECT_EQ(Got[0].Input, QString(C.Request));
    EXPECT_EQ(Got[0].Aliases, QString(C.Aliases)) << C.Request;
    EXPECT_TRUE(Got[0].InGuiThread);
    EXPECT_EQ(Got[0].Sender, T.get());
    EXPECT_EQ(DNSSDFake.Browsed().mid(BrowsedBefore.size()), C.Browsed) << C.Request;
  }
  EXPECT_TRUE(Hosts.Asked().contains("nas.local"));
  EXPECT_TRUE(Hosts.Asked().contains("MyNAS.local."));
}

TEST_F(qnh_macOS_NetworkAliasLookup_Thread, AddressWayGoesOnWhenABrowseCannotStart)
{
  DNSSDFake.BrowseStarts = false;
  std::unique_ptr<TNetworkAliasLookupWorkerThread> T(NewThread());
  T->AddLookupRequest("192.168.1.5");
  ASSERT_TRUE(WaitFor(1));
  EXPECT_EQ(Got[0].Aliases, "192.168.1.5");
  EXPECT_EQ(DNSSDFake.Browsed(), TNetworkAliasLookupWorkerThread::ServiceTypes);
}

TEST_F(qnh_macOS_NetworkAliasLookup_Thread, QueueOrderDuplicatesAndEmptyRequests)
{
  Hosts.HoldName("first.local");
  Hosts.Add("first.local", "first.local", {"10.0.0.1"});
  std::unique_ptr<TNetworkAliasLookupWorkerThread> T(NewThread());
  T->AddLookupRequest("first");
  // Once its host is asked for, "first" has left the queue. Without this wait the later "first"
  // could be dropped as a duplicate.
  ASSERT_TRUE(PumpUntil([&]() { return Hosts.Asked().contains("first.local"); }));
  T->AddLookupRequest("nas.local");
  T->AddLookupRequest("NAS.local"); // already queued
  T->AddLookupRequest("");          // dropped without a result
  T->AddLookupRequest("first");     // the one in progress is no longer queued
  Hosts.Release();
  ASSERT_TRUE(WaitFor(3));
  // Five requests give three results; the extra 300 ms let a wrong fourth one show up.
  WaitFor(4, 300);
  QStringList Inputs;
  for (const Result& R : Got)
    Inputs << R.Input;
  EXPECT_EQ(Inputs, QStringList({"first", "nas.local", "first"}));
}

TEST_F(qnh_macOS_NetworkAliasLookup_Thread, ShutDownDuringALookup)
{
  Hosts.HoldName("slow.local");
  TNetworkAliasLookupWorkerThread* T = NewThread();
  T->AddLookupRequest("slow");
  ASSERT_TRUE(PumpUntil([&]() { return Hosts.Asked().contains("slow.local"); }));
  QElapsedTimer Took;
  Took.start();
  // The held name is never released, so the destructor itself has to break off the lookup.
  delete T;
  EXPECT_LT(Took.elapsed(), 2000);
  EXPECT_TRUE(Hosts.Abandoned);
  WaitFor(1, 200);
  EXPECT_TRUE(Got.isEmpty());
}

TEST_F(qnh_macOS_NetworkAliasLookup_Thread, ShutDownWhileTheWorkerWaitsToDeliver)
{
  TNetworkAliasLookupWorkerThread* T = NewThread();
  T->AddLookupRequest("nas");
  // Without an event loop turn here the worker blocks in its delivery to this thread.
  QElapsedTimer Wait;
  Wait.start();
  while (!Hosts.Asked().contains("nas.local") && Wait.elapsed() < 3000)
    QThread::msleep(5);
  // Gives the worker time to get from the host query to its blocked delivery.
  QThread::msleep(50);
  delete T; // must neither hang nor hand out a result
  WaitFor(1, 200);
  EXPECT_TRUE(Got.isEmpty());
}

TEST_F(qnh_macOS_NetworkAliasLookup_Thread, QuittingApplicationStopsTheWorker)
{
  std::unique_ptr<TNetworkAliasLookupWorkerThread> T(NewThread());
  SetApplicationTerminating(true);
  const bool Ended = T->wait(2000);
  // Reset here because the flag outlives the fixture and would reach later tests.
  SetApplicationTerminating(false);
  EXPECT_TRUE(Ended);
  T->AddLookupRequest("nas");
  WaitFor(1, 300);
  EXPECT_TRUE(Got.isEmpty());
}

// An entry is quoted when it is empty or holds a blank, tab, comma or quote, and inner quotes are
// doubled. An empty list gives empty text, unlike a list with one empty entry.
TEST(qnh_macOS_NetworkAliasLookup_CommaText, Quoting)
{
  const struct
  {
    QStringList In;
    const char* Out;
  } Cases[] = {
      {{}, ""},
      {{"a", "b.local", "10.0.0.1"}, "a,b.local,10.0.0.1"},
      {{"with blank"}, "\"with blank\""},
      {{"comma,inside"}, "\"comma,inside\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{""}, "\"\""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TNetworkAliasLookupWorkerThread::CommaText(C.In), QString(C.Out)) << qPrintable(C.In.join('|'));
}
