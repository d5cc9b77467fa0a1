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
#include "harness/AvahiNamespace.h"
#include "harness/MountNamespace.h"
#include "harness/PrivateBus.h"
#include "platform/ProcessRunner.h"
#include "support/qnh_macOS_NetworkAliasLookup.h"

// (The system bus address is read once per process by the D-Bus library, so the test
// that needs a bus without a daemon lives in a file of its own.)
// avahi-daemon in a network namespace with only loopback, a service published by avahi-publish,
// and the thread resolving an address and a name to the publishing host's aliases.
TEST(qnh_macOS_NetworkAliasLookup_E2E, AvahiInItsOwnNetworkNamespace)
{
  VELKARO_REQUIRE_ROOT();
  AvahiNamespace Avahi;
  if (!Avahi.Start())
    VELKARO_E2E_SKIP(Avahi.Error());
  ASSERT_TRUE(Avahi.Publish("Velkaro Test NAS", "_smb._tcp", 4455)) << qPrintable(Avahi.Error());
  const QString Host = Avahi.HostName();

  AliasLookups L;
  const QString Expected = QString("%1.local,%1,127.0.0.1").arg(Host);
  EXPECT_EQ(L.Of("127.0.0.1"), Expected);
  EXPECT_EQ(L.Of(Host), Expected);
}
