// The Linux network tools against real kernel tables: network namespaces made here
// (veth pairs, addresses, routes, neighbour entries), iputils ping, and Wake-on-LAN
// broadcasts on loopback. No traffic leaves loopback or these namespaces.

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "platform/ProcessRunner.h"
#include "support/linux/qnh_NetworkTools_linux.h"
#include "support/qnh_NetworkTools.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// Names the calling thread's own view of the kernel tables. /proc/net shows the network namespace
// of the process's main thread, but InNamespace moves only its worker, so these paths must be read
// inside its Body.
const QString ThreadARP = QStringLiteral("/proc/thread-self/net/arp");
const QString ThreadRoute = QStringLiteral("/proc/thread-self/net/route");

// A failing command is recorded but does not stop the test, so callers wrap the result in
// ASSERT_TRUE where later steps depend on it.
bool Ip(const QStringList& Args)
{
  const ProcessResult R = Processes().Run(QStringLiteral("ip"), Args, 10000);
  if (!R.Success())
    ADD_FAILURE() << "ip " << qPrintable(Args.join(u' ')) << " failed";
  return R.Success();
}

// A network namespace of this test; removed again, with everything in it, on every way out.
class TNamespace
{
public:
  // Creation bypasses Ip so that a refused name adds no test failure. After five refusals FName
  // stays empty, Ok() is false and the test can be skipped.
  TNamespace()
  {
    static std::atomic<int> Counter{0};
    for (int Try = 0; Try < 5 && FName.isEmpty(); ++Try) {
      // The counter is shared by all instances, so two namespaces of one process differ even if
      // the random parts match, as in velk4-1234-0-57 and velk4-1234-1-57.
      const QString Name = QStringLiteral("velk4-%1-%2-%3")
                               .arg(::getpid())
                               .arg(Counter++)
                               .arg(QRandomGenerator::global()->bounded(100000));
      if (Processes().Run(QStringLiteral("ip"), {"netns", "add", Name}, 10000).Success())
        FName = Name;
    }
    if (!FName.isEmpty())
      Ip({"-n", FName, "link", "set", "lo", "up"});
  }
  // The result is ignored, so a failed removal does not turn a passed test into a failed one.
  ~TNamespace()
  {
    if (!FName.isEmpty())
      Processes().Run(QStringLiteral("ip"), {"netns", "del", FName}, 10000);
  }
  bool Ok() const { return !FName.isEmpty(); }
  const QString& Name() const { return FName; }
  // With -n, ip itself enters the namespace; the calling thread stays where it is.
  bool Run(const QStringList& Args) { return Ip(QStringList{"-n", FName} + Args); }
  // The -n option covers only ip's own commands, so sysctl is started through netns exec. A
  // failure is only returned, not recorded, and the caller has to check it.
  bool Sysctl(const QString& Setting)
  {
    return Processes()
        .Run(QStringLiteral("ip"), {"netns", "exec", FName, "sysctl", "-q", "-w", Setting}, 10000)
        .Success();
  }

private:
  QString FName;
};

#define REQUIRE_NAMESPACE(Ns)                                                                                          \
  if (!(Ns).Ok())                                                                                                      \
  VELKARO_E2E_SKIP("ip netns add is not possible here")

// Runs Body in a thread that lives in the namespace, with a sysfs of that namespace mounted
// in a private mount table; Body gets that sysfs' net folder. Tools it starts run there too.
bool InNamespace(const TNamespace& Ns, const std::function<void(const QString& NetFolder)>& Body)
{
  // Belongs to the calling thread, so the mount point exists before the worker starts and is
  // removed only after it has ended.
  QTemporaryDir Sys;
  QString Error;
  // setns and unshare change only the calling thread. Doing this in a worker that ends afterwards
  // leaves the test's own thread in its original namespaces, with nothing to switch back.
  QThread* T = QThread::create([&] {
    // ip netns add keeps a handle for each named namespace under /run/netns.
    const int Fd = ::open(("/run/netns/" + Ns.Name()).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0 || ::setns(Fd, CLONE_NEWNET) != 0) {
      // Written only by the worker and read only after wait(), so it needs no lock.
      Error = "setns failed";
      if (Fd >= 0)
        ::close(Fd);
      return;
    }
    ::close(Fd);
    // The order matters. The mount table is split off and made private first, or the new mount
    // would spread to the rest of the machine. A sysfs shows the network devices of the namespace
    // it is mounted from, so setns has to come before all of this.
    if (::unshare(CLONE_FS | CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("sysfs", Sys.path().toLocal8Bit().constData(), "sysfs", MS_RDONLY, nullptr) != 0) {
      Error = "private sysfs mount failed";
      return;
    }
    Body(Sys.path() + "/class/net");
    ::umount2(Sys.path().toLocal8Bit().constData(), MNT_DETACH);
  });
  T->start();
  // Waiting here is what lets Body capture the caller's locals by reference.
  T->wait();
  delete T;
  if (!Error.isEmpty())
    ADD_FAILURE() << qPrintable(Error);
  // False means only that the namespace could not be set up. Failed expectations inside Body are
  // recorded by the test framework and do not change this result.
  return Error.isEmpty();
}

TEST(qnh_NetworkTools_E2E, LinkUpAndDown)
{
  VELKARO_REQUIRE_ROOT();
  TNamespace Ns;
  REQUIRE_NAMESPACE(Ns);
  ASSERT_TRUE(Ns.Run({"link", "add", "va", "type", "veth", "peer", "name", "vb"}));
  const struct
  {
    // The steps run in order on one veth pair, so each case starts from the state the case before
    // it left.
    QList<QStringList> Steps;
    bool Active;
  } Cases[] = {
      {{}, false}, // only loopback is up
      {{{"link", "set", "va", "up"}, {"link", "set", "vb", "up"}}, true},
      {{{"link", "set", "vb", "down"}}, false}, // va is up but has no link
      {{{"link", "set", "vb", "up"}}, true},
      {{{"link", "set", "va", "down"}, {"link", "set", "vb", "down"}}, false},
  };
  for (const auto& C : Cases) {
    for (const QStringList& S : C.Steps)
      ASSERT_TRUE(Ns.Run(S));
    // The kernel updates carrier and operational state slightly after ip returns, so reading at
    // once could still see the old state.
    QThread::msleep(100);
    InNamespace(Ns, [&](const QString& Net) {
      // value(0) gives an empty list for the first case, which has no steps, where indexing would
      // be out of range.
      EXPECT_EQ(qnh_linux::IsNetworkActive(Net), C.Active) << qPrintable(C.Steps.value(0).join(u' '));
    });
  }
}

TEST(qnh_NetworkTools_E2E, DefaultGatewayPresentAndAbsent)
{
  VELKARO_REQUIRE_ROOT();
  TNamespace Ns;
  REQUIRE_NAMESPACE(Ns);
  ASSERT_TRUE(Ns.Run({"link", "add", "va", "type", "veth", "peer", "name", "vb"}));
  // The /24 makes the gateways used below directly reachable; the kernel refuses a route through a
  // gateway it cannot reach.
  ASSERT_TRUE(Ns.Run({"addr", "add", "10.77.0.1/24", "dev", "va"}));
  ASSERT_TRUE(Ns.Run({"link", "set", "va", "up"}));
  ASSERT_TRUE(Ns.Run({"link", "set", "vb", "up"}));
  const struct
  {
    QStringList Step;
    const char* Gateway;
  } Cases[] = {
      {{}, "0.0.0.0"},
      {{"route", "add", "default", "via", "10.77.0.254", "metric", "200"}, "10.77.0.254"},
      {{"route", "add", "default", "via", "10.77.0.253", "metric", "50"}, "10.77.0.253"},
      {{"route", "add", "default", "via", "10.77.0.252", "metric", "300"}, "10.77.0.253"},
      {{"route", "del", "default", "via", "10.77.0.253", "metric", "50"}, "10.77.0.254"},
      {{"route", "flush", "exact", "0.0.0.0/0"}, "0.0.0.0"},
  };
  for (const auto& C : Cases) {
    // The first case has no step and reads the table before any default route exists.
    if (!C.Step.isEmpty()) {
      ASSERT_TRUE(Ns.Run(C.Step));
    }
    InNamespace(Ns, [&](const QString&) {
      QString IP;
      QStringList Parts;
      qnh_linux::GetDefaultGatewayParts(IP, Parts, ThreadRoute);
      EXPECT_EQ(IP, C.Gateway) << qPrintable(C.Step.join(u' '));
      EXPECT_EQ(Parts.join(u'.'), C.Gateway);
    });
  }
}

// Two namespaces joined by a veth pair; the far side has a fixed MAC.
class TLinkedNamespaces
{
public:
  TNamespace Near, Far;
  bool Setup(bool WithBroadcast = true)
  {
    const QStringList Brd = WithBroadcast ? QStringList{"brd", "+"} : QStringList{};
    return Near.Ok() && Far.Ok() &&
           Near.Run({"link", "add", "va", "type", "veth", "peer", "name", "vb", "netns", Far.Name()}) &&
           Far.Run({"link", "set", "vb", "address", "02:00:00:00:78:02"}) &&
           Near.Run(QStringList{"addr", "add", "10.78.0.1/24"} + Brd + QStringList{"dev", "va"}) &&
           Far.Run(QStringList{"addr", "add", "10.78.0.2/24"} + Brd + QStringList{"dev", "vb"}) &&
           Near.Run({"link", "set", "va", "up"}) && Far.Run({"link", "set", "vb", "up"});
  }
};

TEST(qnh_NetworkTools_E2E, NeighbourTableStatesAndOrder)
{
  VELKARO_REQUIRE_ROOT();
  TLinkedNamespaces L;
  REQUIRE_NAMESPACE(L.Near);
  ASSERT_TRUE(L.Setup());
  const QList<QStringList> Entries = {
      {"10.78.0.10", "lladdr", "02:00:00:00:00:0a", "nud", "stale"},
      {"10.78.0.3", "lladdr", "02:00:00:00:00:03", "nud", "stale"},
      {"10.78.0.5", "lladdr", "02:00:00:00:00:05", "nud", "permanent"},
      {"10.78.0.20", "nud", "incomplete"},
      {"169.254.1.1", "lladdr", "02:00:00:00:01:01", "nud", "stale"},
  };
  for (const QStringList& E : Entries)
    ASSERT_TRUE(L.Near.Run(QStringList{"neigh", "add"} + E.mid(0, 1) + QStringList{"dev", "va"} + E.mid(1)));
  InNamespace(L.Near, [&](const QString& Net) {
    QString List;
    qnh_linux::GetARPAddressList(List, false, ThreadARP);
    // The order is by number, as text order would put .10 first. The permanent, incomplete and
    // link-local entries are expected to be left out.
    EXPECT_EQ(List, "10.78.0.3\n10.78.0.10\n");

    // The permanent entry, absent from the list above, still yields its MAC, while the incomplete
    // one has none and gives zeros.
    const std::pair<const char*, const char*> Cases[] = {
        {"10.78.0.3", "02:00:00:00:00:03"},
        {"10.78.0.1", "00:00:00:00:00:00"}, // the table only has 10.78.0.10, which is another address
        {"10.78.0.20", "00:00:00:00:00:00"},
        {"10.78.0.5", "02:00:00:00:00:05"},
    };
    for (const auto& [IP, Expected] : Cases) {
      QString MAC;
      qnh_linux::GetMACAddress(MAC, IP, true, ThreadARP);
      EXPECT_EQ(MAC, Expected) << IP;
    }
    // Without an entry yet: the ping fills it from the far side's answer.
    QString MAC;
    qnh_linux::GetMACAddress(MAC, "10.78.0.2", false, ThreadARP);
    // Setup gave vb this fixed address, so the answer is known beforehand.
    EXPECT_EQ(MAC, "02:00:00:00:78:02");
    EXPECT_TRUE(qnh_linux::Ping("10.78.0.2", 1, 1));

    QString Services;
    qnh_linux::GetNetworkServiceList(Services, Net);
    EXPECT_EQ(Services, "Name: va\nDevice: va\nIP: 10.78.0.1\nStatus: ONLINE\n");
  });
}

TEST(qnh_NetworkTools_E2E, BroadcastPing)
{
  VELKARO_REQUIRE_ROOT();
  TLinkedNamespaces L;
  REQUIRE_NAMESPACE(L.Near);
  ASSERT_TRUE(L.Setup());
  InNamespace(L.Near, [&](const QString&) {
    EXPECT_EQ(qnh_linux::BroadcastAddresses(), QStringList{"10.78.0.255"});
    EXPECT_FALSE(qnh_linux::PingBroadcastAddress()); // Linux ignores broadcast pings by default
  });
  // Set in Far because that is the side that has to answer; the setting stays for the next worker
  // thread.
  ASSERT_TRUE(L.Far.Sysctl("net.ipv4.icmp_echo_ignore_broadcasts=0"));
  InNamespace(L.Near, [&](const QString&) {
    EXPECT_TRUE(qnh_linux::PingBroadcastAddress());
    EXPECT_TRUE(qnh_linux::Ping("10.78.0.255", 1, 1));
  });
}

TEST(qnh_NetworkTools_E2E, NoBroadcastAddressNoBroadcastPing)
{
  VELKARO_REQUIRE_ROOT();
  TLinkedNamespaces L;
  REQUIRE_NAMESPACE(L.Near);
  ASSERT_TRUE(L.Setup(false));
  // Far would answer a broadcast now, so its silence cannot be the reason for the false below.
  ASSERT_TRUE(L.Far.Sysctl("net.ipv4.icmp_echo_ignore_broadcasts=0"));
  InNamespace(L.Near, [&](const QString&) {
    EXPECT_EQ(qnh_linux::BroadcastAddresses(), QStringList{});
    EXPECT_FALSE(qnh_linux::PingBroadcastAddress());
  });
}

TEST(qnh_NetworkTools_E2E, PingAnswersAndDeadline)
{
  VELKARO_REQUIRE_ROOT();
  EXPECT_TRUE(Ping("127.0.0.1", 1, 1));
  TNamespace Ns;
  REQUIRE_NAMESPACE(Ns);
  // Even loopback stays silent with this, so ping has to run into its deadline. The setting is
  // confined to this namespace.
  ASSERT_TRUE(Ns.Sysctl("net.ipv4.icmp_echo_ignore_all=1"));
  InNamespace(Ns, [&](const QString&) {
    for (const int Timeout : {1, 2}) {
      QElapsedTimer Clock;
      Clock.start();
      EXPECT_FALSE(qnh_linux::Ping("127.0.0.1", 3, Timeout));
      // The margin allows for starting the process: the limits are 2500 ms and 3500 ms.
      EXPECT_LT(Clock.elapsed(), Timeout * 1000 + 1500) << Timeout;
    }
  });
}

// Receives broadcasts to 127.255.255.255 on a free port.
class TBroadcastReceiver
{
public:
  TBroadcastReceiver()
  {
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    // This is 127.255.255.255. The port is left at 0, so the kernel picks a free one, which
    // getsockname reads back. If bind fails, FPort stays 0 and the test stops on that.
    A.sin_addr.s_addr = htonl(0x7FFFFFFF);
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0)
      return;
    socklen_t Len = sizeof(A);
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&A), &Len);
    FPort = ntohs(A.sin_port);
    // Five seconds at most, so a packet that never comes cannot hang the run.
    timeval T{5, 0};
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &T, sizeof(T));
  }
  ~TBroadcastReceiver() { ::close(FSocket); }
  int Port() const { return FPort; }
  // Takes one datagram per call and returns an empty array on a time-out or error.
  QByteArray Receive()
  {
    char Buf[1024];
    const ssize_t N = ::recv(FSocket, Buf, sizeof(Buf), 0);
    return N < 0 ? QByteArray() : QByteArray(Buf, int(N));
  }
  // Does not wait. It also takes a waiting datagram off the queue, so it belongs after the
  // expected packets have been read.
  bool Empty()
  {
    char Buf[1024];
    return ::recv(FSocket, Buf, sizeof(Buf), MSG_DONTWAIT) < 0;
  }

private:
  int FSocket = -1;
  int FPort = 0;
};

TEST(qnh_NetworkTools_E2E, WakeOnLANMatchesDebianTool)
{
  VELKARO_REQUIRE_ROOT();
  TBroadcastReceiver Receiver;
  ASSERT_NE(Receiver.Port(), 0);
  ASSERT_TRUE(WakeOnLAN("00-11-22-33-44-55", "127.255.255.255", Receiver.Port()));
  const QByteArray Ours = Receiver.Receive();
  // Six bytes of ff and sixteen copies of the six-byte MAC: 6 + 16 * 6 = 102.
  ASSERT_EQ(Ours.size(), 102);
  EXPECT_EQ(Ours.toHex(), QByteArray("ffffffffffff") + QByteArray("001122334455").repeated(16));
  EXPECT_TRUE(Receiver.Empty());

  const ProcessResult Tool =
      Processes().Run(QStringLiteral("wakeonlan"),
                      {"-i", "127.255.255.255", "-p", QString::number(Receiver.Port()), "00:11:22:33:44:55"}, 10000);
  // The checks of our own packet have already run; only the comparison is skipped.
  if (!Tool.Started)
    VELKARO_E2E_SKIP("wakeonlan is not installed");
  ASSERT_TRUE(Tool.Success());
  EXPECT_EQ(Receiver.Receive().toHex(), Ours.toHex());
}

// The machine's own tables, read by our forms, agree with iproute2's view of them.
TEST(qnh_NetworkTools_E2E, ThisMachineAgreesWithIproute)
{
  VELKARO_REQUIRE_ROOT();
  const ProcessResult Routes = Processes().Run(QStringLiteral("ip"), {"-4", "route", "show", "default"}, 10000);
  ASSERT_TRUE(Routes.Success());
  QString Expected = "0.0.0.0";
  qint64 BestMetric = -1;
  static const QRegularExpression Via(QStringLiteral("via (\\S+)(?:.* metric (\\d+))?"));
  for (const QString& Line : Routes.Output.split(u'\n', Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch M = Via.match(Line);
    // A default route without a gateway has no "via" and is passed over.
    if (!M.hasMatch())
      continue;
    const qint64 Metric = M.captured(2).isEmpty() ? 0 : M.captured(2).toLongLong();
    // -1 means no route so far. The strict comparison keeps the first of several routes with equal
    // metrics.
    if (BestMetric < 0 || Metric < BestMetric) {
      BestMetric = Metric;
      Expected = M.captured(1);
    }
  }
  QString Gateway;
  GetDefaultGateway(Gateway);
  EXPECT_EQ(Gateway, Expected);

  // -o prints each link on a single line, which the line-by-line check below relies on.
  const ProcessResult Links = Processes().Run(QStringLiteral("ip"), {"-o", "link", "show", "up"}, 10000);
  ASSERT_TRUE(Links.Success());
  bool AnyUp = false;
  for (const QString& Line : Links.Output.split(u'\n', Qt::SkipEmptyParts))
    if (!Line.contains("LOOPBACK") &&
        (Line.contains(" state UP ") || (Line.contains(" state UNKNOWN ") && Line.contains("LOWER_UP"))))
      AnyUp = true;
  // Some drivers never report an operational state, so UNKNOWN counts as up when the link has a
  // carrier (LOWER_UP).
  EXPECT_EQ(IsNetworkActive(), AnyUp);
}

} // namespace
