#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "harness/AliasLookups.h"
#include "harness/MountNamespace.h"
#include "harness/PrivateBus.h"
#include "platform/ProcessRunner.h"
#include "support/qnh_macOS_NetworkAliasLookup.h"

namespace {

bool WriteFile(const QString& Path, const QByteArray& Text)
{
  QFile F(Path);
  return F.open(QIODevice::WriteOnly) && F.write(Text) == Text.size();
}

// A network namespace of its own with nothing but a multicast-capable loopback.
class LoopbackNetNamespace
{
public:
  LoopbackNetNamespace() : Name("velkaro-av-" + QString::number(::getpid()))
  {
    if (!Processes().Run("ip", {"netns", "add", Name}, 10000).Success()) {
      Name.clear();
      return;
    }
    Ready =
        Processes().Run("ip", {"netns", "exec", Name, "ip", "link", "set", "lo", "up"}, 10000).Success() &&
        Processes().Run("ip", {"netns", "exec", Name, "ip", "link", "set", "lo", "multicast", "on"}, 10000).Success();
  }
  ~LoopbackNetNamespace()
  {
    if (!Name.isEmpty())
      Processes().Run("ip", {"netns", "del", Name}, 10000);
  }
  QString Name;
  bool Ready = false;
};

} // namespace

// (The system bus address is read once per process by the D-Bus library, so the test
// that needs a bus without a daemon lives in a file of its own.)
// avahi-daemon in a network namespace with only loopback, a service published by avahi-publish,
// and the thread resolving an address and a name to the publishing host's aliases.
TEST(qnh_macOS_NetworkAliasLookup_E2E, AvahiInItsOwnNetworkNamespace)
{
  VELKARO_REQUIRE_ROOT();
  for (const char* Tool : {"avahi-daemon", "avahi-publish", "ip"})
    if (QStandardPaths::findExecutable(Tool).isEmpty() &&
        QStandardPaths::findExecutable(Tool, {"/usr/sbin", "/sbin"}).isEmpty())
      VELKARO_E2E_SKIP(QString("%1 is not installed").arg(Tool));
  QTemporaryDir Dir;
  const QString Host = "velkaro-" + QUuid::createUuid().toString(QUuid::Id128).left(10);
  ASSERT_TRUE(WriteFile(Dir.filePath("avahi.conf"), QString("[server]\n"
                                                            "host-name=%1\n"
                                                            "use-ipv4=yes\n"
                                                            "use-ipv6=no\n"
                                                            "allow-interfaces=lo\n"
                                                            "enable-dbus=yes\n"
                                                            "[wide-area]\n"
                                                            "enable-wide-area=no\n"
                                                            "[publish]\n"
                                                            "publish-workstation=no\n"
                                                            "publish-hinfo=no\n")
                                                        .arg(Host)
                                                        .toUtf8()));
  ASSERT_TRUE(WriteFile(Dir.filePath("nsswitch.conf"), "hosts: files mdns4_minimal [NOTFOUND=return]\n"));
  ASSERT_TRUE(QDir().mkpath(Dir.filePath("run")));

  PrivateBus Bus(PrivateBus::Flavour::System);
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  ScopedEnv SystemBus("DBUS_SYSTEM_BUS_ADDRESS", Bus.Address().toUtf8());
  ScopedEnv NoWarning("AVAHI_COMPAT_NOWARN", "1");

  // A /run of our own: the daemon's socket and pid file and the network namespace's
  // handle stay in our mount namespace, apart from any other daemon, and go with it.
  PrivateMountNamespace Ns;
  ASSERT_TRUE(Ns.Active() && Ns.Error().isEmpty()) << qPrintable(Ns.Error());
  ASSERT_TRUE(Ns.Bind(Dir.filePath("run"), "/run")) << qPrintable(Ns.Error());
  ASSERT_TRUE(QDir().mkpath("/run/avahi-daemon")) << "no folder for the daemon";
  ASSERT_TRUE(Ns.Bind(Dir.filePath("nsswitch.conf"), "/etc/nsswitch.conf")) << qPrintable(Ns.Error());

  LoopbackNetNamespace Net;
  if (!Net.Ready)
    VELKARO_E2E_SKIP("ip netns cannot make a namespace here");
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("DBUS_SYSTEM_BUS_ADDRESS", Bus.Address());
  BackgroundProcess Avahi("ip",
                          {"netns", "exec", Net.Name, "avahi-daemon", "-f", Dir.filePath("avahi.conf"),
                           "--no-drop-root", "--no-chroot", "--no-rlimits"},
                          Env);
  ASSERT_TRUE(Avahi.Started());
  Avahi.Process().setStandardErrorFile(QProcess::nullDevice());
  {
    BusConnection C(Bus.Address());
    ASSERT_TRUE(
        PumpUntil([&]() { return C.Bus.interface()->isServiceRegistered("org.freedesktop.Avahi").value(); }, 10000))
        << "avahi-daemon did not come up on the bus";
  }

  BackgroundProcess Publish("avahi-publish", {"-s", "Velkaro Test NAS", "_smb._tcp", "4455"}, Env);
  ASSERT_TRUE(Publish.Started());
  // Published once the daemon lists it (the name is probed first).
  ASSERT_TRUE(PumpUntil(
      [&]() {
        return Processes()
            .Run("avahi-browse", {"--parsable", "--terminate", "--no-db-lookup", "_smb._tcp"}, 5000)
            .Output.contains("Velkaro\\032Test\\032NAS");
      },
      10000))
      << "avahi-publish's service did not show up";

  AliasLookups L;
  const QString Expected = QString("%1.local,%1,127.0.0.1").arg(Host);
  EXPECT_EQ(L.Of("127.0.0.1"), Expected);
  EXPECT_EQ(L.Of(Host), Expected);
}
