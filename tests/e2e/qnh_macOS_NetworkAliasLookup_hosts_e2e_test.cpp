#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "harness/AliasLookups.h"
#include "harness/MountNamespace.h"
#include "harness/PrivateBus.h"
#include "support/qnh_macOS_NetworkAliasLookup.h"

namespace {

bool WriteFile(const QString& Path, const QByteArray& Text)
{
  QFile F(Path);
  return F.open(QIODevice::WriteOnly) && F.write(Text) == Text.size();
}

} // namespace

// Host names from the hosts file of a private mount namespace, through the C library's resolver.
TEST(qnh_macOS_NetworkAliasLookup_E2E, HostsFileInAPrivateMountNamespace)
{
  VELKARO_REQUIRE_ROOT();
  QTemporaryDir Dir;
  ASSERT_TRUE(WriteFile(Dir.filePath("hosts"), "127.0.0.1 localhost\n"
                                               "198.51.100.5 mynas.local mynas\n"
                                               "198.51.100.44 4nas.local 4nas\n"));
  // Files only: nothing is asked of a name server or of multicast DNS.
  ASSERT_TRUE(WriteFile(Dir.filePath("nsswitch.conf"), "hosts: files\n"));
  // No service-discovery daemon on this bus.
  PrivateBus Bus(PrivateBus::Flavour::System);
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  ScopedEnv SystemBus("DBUS_SYSTEM_BUS_ADDRESS", Bus.Address().toUtf8());

  PrivateMountNamespace Ns;
  ASSERT_TRUE(Ns.Active() && Ns.Error().isEmpty()) << qPrintable(Ns.Error());
  ASSERT_TRUE(Ns.Bind(Dir.filePath("hosts"), "/etc/hosts")) << qPrintable(Ns.Error());
  ASSERT_TRUE(Ns.Bind(Dir.filePath("nsswitch.conf"), "/etc/nsswitch.conf")) << qPrintable(Ns.Error());

  AliasLookups L; // its thread starts inside the namespace
  EXPECT_EQ(L.Of("mynas"), "mynas.local,mynas,198.51.100.5");
  EXPECT_EQ(L.Of("MyNAS.local"), "mynas.local,mynas,198.51.100.5");
  EXPECT_EQ(L.Of("4nas.local"), "4nas.local,4nas,198.51.100.44");
  EXPECT_EQ(L.Of("ghost"), "ghost");
  // An address with no daemon to browse: no aliases.
  EXPECT_EQ(L.Of("198.51.100.5"), "198.51.100.5");
}
