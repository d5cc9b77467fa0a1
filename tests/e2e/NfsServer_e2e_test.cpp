/*
 * Starts the NFS server in an inner block, queries it over loopback with command-line tools, and
 * once the block has destroyed it checks that its folder and port are gone.
 */
#include <QFileInfo>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "harness/NetNamespace.h"
#include "harness/NfsServer.h"
#include "harness/ServerProcess.h"

// The harness gives an NFS server in the test's own network namespace that exports its
// folder, and leaves nothing behind.
TEST(NfsServer_E2E, ExportsItsFolderAndCleansUp)
{
  VELKARO_REQUIRE_ROOT();
  PrivateNetNamespace Network;
  if (!Network.Active())
    FAIL() << "no network namespace: " << qPrintable(Network.Error());
  // Declared outside the block because the path is still needed after Server is destroyed.
  QString Export;
  {
    NfsServer Server(Network);
    if (!Server.Start())
      VELKARO_E2E_SKIP(Server.Error());
    Export = Server.ExportPath();
    QByteArray Out;
    ASSERT_EQ(RunHarnessTool(QStringLiteral("/sbin/showmount"), {"-e", "127.0.0.1"}, {}, &Out), 0) << Out.constData();
    // The trailing blank ends the path, so a longer one with the same beginning does not match.
    EXPECT_TRUE(Out.contains(Export.toUtf8() + " ")) << Out.constData();
    // rpcinfo calls the service itself, so exit code 0 means that it answers, not merely that it
    // is registered.
    ASSERT_EQ(RunHarnessTool(QStringLiteral("/usr/sbin/rpcinfo"), {"-T", "tcp", "127.0.0.1", "100003", "4"}, {}, &Out),
              0)
        << Out.constData();
  }
  EXPECT_FALSE(QFileInfo::exists(Export));
  QTcpSocket S;
  S.connectToHost(QStringLiteral("127.0.0.1"), 2049);
  EXPECT_FALSE(S.waitForConnected(1000));
}
