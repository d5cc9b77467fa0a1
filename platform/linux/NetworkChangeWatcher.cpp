#include "platform/NetworkChangeWatcher.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Default routes of one family from the kernel's route table text: "interface gateway".
QStringList DefaultRoutes4()
{
  QStringList Out;
  QFile F(QStringLiteral("/proc/net/route"));
  if (!F.open(QIODevice::ReadOnly))
    return Out;
  F.readLine(); // heading
  for (const QByteArray& Line : F.readAll().split('\n')) {
    const QList<QByteArray> C = Line.simplified().split(' ');
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    if (C.size() >= 8 && C[1] == "00000000" && C[7] == "00000000")
      Out << QString::fromLatin1(C[0] + " " + C[2] + " " + C[6]);
  }
  return Out;
}

QStringList DefaultRoutes6()
{
  QStringList Out;
  QFile F(QStringLiteral("/proc/net/ipv6_route"));
  if (!F.open(QIODevice::ReadOnly))
    return Out;
  const QByteArray Zero(32, '0');
  for (const QByteArray& Line : F.readAll().split('\n')) {
    const QList<QByteArray> C = Line.simplified().split(' ');
    // dest plen src splen nexthop metric refcnt use flags iface
    if (C.size() >= 10 && C[0] == Zero && C[1] == "00" && C[9] != "lo")
      Out << QString::fromLatin1(C[9] + " " + C[4] + " " + C[5]);
  }
  return Out;
}

// What the global network state consists of: the default routes, and for each interface
// that carries one its state and addresses. Address lifetimes and links without a
// default route are not part of it, so their messages change nothing.
// "address/prefix" of an IPv4 or IPv6 entry of the interface list; empty for other families.
QString AddressText(const ifaddrs& A)
{
  const int Family = A.ifa_addr->sa_family;
  const void* Address = nullptr;
  const void* Mask = nullptr;
  int Bytes = 0;
  if (Family == AF_INET) {
    Address = &reinterpret_cast<const sockaddr_in*>(A.ifa_addr)->sin_addr;
    Mask = A.ifa_netmask ? &reinterpret_cast<const sockaddr_in*>(A.ifa_netmask)->sin_addr : nullptr;
    Bytes = 4;
  } else if (Family == AF_INET6) {
    Address = &reinterpret_cast<const sockaddr_in6*>(A.ifa_addr)->sin6_addr;
    Mask = A.ifa_netmask ? &reinterpret_cast<const sockaddr_in6*>(A.ifa_netmask)->sin6_addr : nullptr;
    Bytes = 16;
  } else {
    return QString();
  }
  char Text[INET6_ADDRSTRLEN] = {};
  if (!::inet_ntop(Family, Address, Text, sizeof Text))
    return QString();
  int Prefix = 0;
  for (int i = 0; Mask && i < Bytes; ++i)
    Prefix += std::popcount(static_cast<const unsigned char*>(Mask)[i]);
  return QString::fromLatin1(Text) + u'/' + QString::number(Prefix);
}

QString GlobalState()
{
  QStringList Routes = DefaultRoutes4() + DefaultRoutes6();
  Routes.sort();
  QStringList Lines = Routes;
  QStringList Interfaces;
  for (const QString& R : Routes)
    Interfaces << R.section(u' ', 0, 0);
  Interfaces.removeDuplicates();
  ifaddrs* List = nullptr;
  if (Interfaces.isEmpty() || ::getifaddrs(&List) != 0)
    return Lines.join(u'\n');
  for (const QString& Name : Interfaces) {
    const QByteArray Wanted = Name.toLocal8Bit();
    unsigned Flags = 0;
    QStringList Addresses;
    for (const ifaddrs* A = List; A; A = A->ifa_next) {
      if (A->ifa_name == nullptr || Wanted != A->ifa_name)
        continue;
      Flags = A->ifa_flags; // up, running (the link's state) and the rest
      if (A->ifa_addr != nullptr)
        if (const QString Text = AddressText(*A); !Text.isEmpty())
          Addresses << Text;
    }
    Addresses.sort();
    Lines << Name + u' ' + QString::number(Flags) + u' ' + Addresses.join(u',');
  }
  ::freeifaddrs(List);
  return Lines.join(u'\n');
}

class RtnetlinkWatcher : public NetworkChangeWatcher
{
public:
  bool Start(std::function<void()> OnChange, QString* Error) override
  {
    Stop();
    const int Fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (Fd < 0)
      return Fail(Error, QStringLiteral("netlink socket"));
    sockaddr_nl Address{};
    Address.nl_family = AF_NETLINK;
    Address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address) < 0) {
      const int E = errno;
      ::close(Fd);
      errno = E;
      return Fail(Error, QStringLiteral("netlink bind"));
    }
    FFd = Fd;
    FOnChange = std::move(OnChange);
    FLastState = GlobalState();
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this]() { Drain(); });
    FQuiet = new QTimer;
    FQuiet->setSingleShot(true);
    QObject::connect(FQuiet, &QTimer::timeout, FQuiet, [this]() { Settled(); });
    return true;
  }

  void Stop() override
  {
    delete FNotifier;
    FNotifier = nullptr;
    delete FQuiet;
    FQuiet = nullptr;
    if (FFd >= 0)
      ::close(FFd);
    FFd = -1;
    FOnChange = nullptr;
  }

private:
  static bool Fail(QString* Error, const QString& What)
  {
    if (Error)
      *Error = What + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }

  // Reads everything pending; the content does not matter, only that something came.
  void Drain()
  {
    char Buffer[16384];
    for (;;) {
      const ssize_t N = ::recv(FFd, Buffer, sizeof Buffer, 0);
      if (N > 0)
        continue;
      if (N < 0 && errno == EINTR)
        continue;
      break; // EAGAIN, or ENOBUFS after an overflow: either way the state is read afresh
    }
    if (!FBurst.isValid())
      FBurst.start();
    // Wait for calm, but not for ever while messages keep coming.
    const qint64 Left = LongestDelayMS - FBurst.elapsed();
    FQuiet->start(int(std::clamp<qint64>(Left, 0, QuietMS)));
  }

  void Settled()
  {
    FBurst.invalidate();
    QString Now = GlobalState();
    if (Now == FLastState)
      return;
    FLastState = std::move(Now);
    const std::function<void()> Call = FOnChange; // the callback may stop the watch
    if (Call)
      Call();
  }

  int FFd = -1;
  QSocketNotifier* FNotifier = nullptr;
  QTimer* FQuiet = nullptr;
  QElapsedTimer FBurst;
  QString FLastState;
  std::function<void()> FOnChange;
};

std::atomic<NetworkChangeWatcher*> TheWatcher{nullptr};

} // namespace

NetworkChangeWatcher& NetworkChanges()
{
  static RtnetlinkWatcher TheSystem;
  NetworkChangeWatcher* W = TheWatcher.load();
  return W ? *W : TheSystem;
}

void SetNetworkChangeWatcher(NetworkChangeWatcher* Watcher)
{
  TheWatcher.store(Watcher);
}
