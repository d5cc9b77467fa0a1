// What the volume and network-change watchers cost: the program's context switches
// while nothing changes, with and without the watchers, and the callbacks a burst of
// about 1,000 netlink messages in one second gives. The burst needs root (it makes a
// network namespace of its own); without root it is skipped.
//
//   vlk_SystemNotifications_bench                       (idle: 60 s per variant)
//   VELKARO_IDLE_SECONDS=10 vlk_SystemNotifications_bench

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include "core/vlk_SystemNotifications.h"

namespace {

long ContextSwitches()
{
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  return U.ru_nvcsw + U.ru_nivcsw;
}

void RunEventLoopFor(int MS)
{
  QEventLoop Loop;
  QTimer::singleShot(MS, &Loop, &QEventLoop::quit);
  Loop.exec();
}

int IdleSeconds()
{
  const int S = qEnvironmentVariableIntValue("VELKARO_IDLE_SECONDS");
  return S > 0 ? S : 60;
}

// Arg 0: the event loop alone; arg 1: with both watchers running.
void BM_IdleContextSwitches(benchmark::State& State)
{
  const bool Watchers = State.range(0) == 1;
  const int Seconds = IdleSeconds();
  int Volumes = 0, Changes = 0;
  if (Watchers) {
    QString Error;
    if (!StartMountWatch([&](const QString&) { ++Volumes; }, [&](const QString&) { ++Volumes; }, &Error) ||
        !StartNetworkChangeWatch([&] { ++Changes; }, &Error)) {
      State.SkipWithError(qPrintable(Error));
      return;
    }
  }
  RunEventLoopFor(200); // settle what start-up left pending
  long Switches = 0;
  for (auto _ : State) {
    const long Before = ContextSwitches();
    RunEventLoopFor(Seconds * 1000);
    Switches = ContextSwitches() - Before;
  }
  if (Watchers) {
    StopMountWatch();
    StopNetworkChangeWatch();
  }
  State.counters["seconds"] = Seconds;
  State.counters["context_switches"] = double(Switches);
  State.counters["volume_calls"] = Volumes;
  State.counters["network_calls"] = Changes;
}
BENCHMARK(BM_IdleContextSwitches)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Counts every rtnetlink message of the watched groups, as the watcher receives them.
class MessageCounter
{
public:
  MessageCounter()
  {
    FFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    sockaddr_nl A{};
    A.nl_family = AF_NETLINK;
    A.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    int Size = 8 << 20;
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUFFORCE, &Size, sizeof Size);
    ::bind(FFd, reinterpret_cast<sockaddr*>(&A), sizeof A);
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this] {
      char Buffer[65536];
      ssize_t N;
      while ((N = ::recv(FFd, Buffer, sizeof Buffer, 0)) > 0)
        for (auto* H = reinterpret_cast<nlmsghdr*>(Buffer); NLMSG_OK(H, size_t(N)); H = NLMSG_NEXT(H, N))
          ++Messages;
    });
  }
  ~MessageCounter()
  {
    delete FNotifier;
    ::close(FFd);
  }
  int Messages = 0;

private:
  int FFd = -1;
  QSocketNotifier* FNotifier = nullptr;
};

bool Ip(const QStringList& Commands)
{
  QProcess P;
  P.start(QStringLiteral("ip"), {QStringLiteral("-batch"), QStringLiteral("-")});
  P.write((Commands.join(u'\n') + u'\n').toUtf8());
  P.closeWriteChannel();
  return P.waitForFinished(10000) && P.exitCode() == 0;
}

// Addresses come and go on the interface of the default route, about 1,000 messages
// spread over one second, in a network namespace of the benchmark's own.
void BM_NetlinkBurst(benchmark::State& State)
{
  if (::geteuid() != 0) {
    State.SkipWithError("needs root for a network namespace");
    return;
  }
  const int Original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (Original < 0 || ::unshare(CLONE_NEWNET) != 0) {
    State.SkipWithError("no network namespace");
    return;
  }
  Ip({"link set lo up", "link add vlk0 type veth peer name vlk1", "link set vlk1 up", "link set vlk0 up",
      "addr add 10.80.0.1/24 dev vlk0", "route add default via 10.80.0.2 dev vlk0"});
  int Calls = 0, Messages = 0;
  double Spread = 0;
  for (auto _ : State) {
    QString Error;
    StartNetworkChangeWatch([&] { ++Calls; }, &Error);
    MessageCounter Counter;
    RunEventLoopFor(500);
    Calls = 0;
    QElapsedTimer Clock;
    Clock.start();
    // Ten rounds of 25 addresses added and removed, one round every 100 ms; one address stays.
    for (int Round = 0; Round < 10; ++Round) {
      QStringList Commands;
      for (int i = 0; i < 25; ++i)
        Commands << QStringLiteral("addr add 10.80.0.%1/24 dev vlk0").arg(100 + i);
      for (int i = 0; i < 25; ++i)
        Commands << QStringLiteral("addr del 10.80.0.%1/24 dev vlk0").arg(100 + i);
      if (Round == 9) // the burst leaves the state changed, so it is worth one report
        Commands << QStringLiteral("addr add 10.80.0.99/24 dev vlk0");
      Ip(Commands);
      RunEventLoopFor(qMax<qint64>(0, (Round + 1) * 100 - Clock.elapsed()));
    }
    Spread = Clock.elapsed() / 1000.0;
    RunEventLoopFor(3000); // the last report comes after the quiet time
    Messages = Counter.Messages;
    StopNetworkChangeWatch();
  }
  ::setns(Original, CLONE_NEWNET);
  ::close(Original);
  State.counters["messages"] = Messages;
  State.counters["burst_seconds"] = Spread;
  State.counters["callbacks"] = Calls;
}
BENCHMARK(BM_NetlinkBurst)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
  // "Nothing changes" needs a mount table and a network of our own: the machine's own
  // change with what other programs do. As root, both are private for the whole run.
  bool Private = false;
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNS | CLONE_NEWNET) == 0)
    Private = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  std::fprintf(stderr, "mount table and network: %s\n", Private ? "private to this run" : "the machine's own");
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
