// The throw-away desktop user of the end-to-end tests: what the user gets, and that nothing
// of it is left afterwards.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "harness/DesktopSession.h"
#include "harness/ServerProcess.h"

namespace {

bool FuseMountAt(const QString& Folder)
{
  QFile Info(QStringLiteral("/proc/self/mountinfo"));
  if (!Info.open(QIODevice::ReadOnly))
    return false;
  for (const QString& Line : QString::fromUtf8(Info.readAll()).split(u'\n'))
    if (Line.contains(QLatin1Char(' ') + Folder + QLatin1Char(' ')) &&
        Line.contains(QStringLiteral(" - fuse.gvfsd-fuse ")))
      return true;
  return false;
}

} // namespace

// Run by the test below as the desktop user.
TEST(DesktopSession_E2E_User, DISABLED_WhatTheUserHas)
{
  ASSERT_NE(::geteuid(), 0u);
  EXPECT_EQ(QString::number(::geteuid()), qEnvironmentVariable("VLK_CHILD_UID"));
  // An owner-only runtime folder.
  const QString Run = qEnvironmentVariable("XDG_RUNTIME_DIR");
  struct stat St;
  ASSERT_EQ(::stat(QFile::encodeName(Run).constData(), &St), 0);
  EXPECT_EQ(St.st_uid, ::geteuid());
  EXPECT_EQ(St.st_mode & 07777, 0700u);
  // FUSE is the user's to use.
  const int Fd = ::open("/dev/fuse", O_RDWR);
  EXPECT_GE(Fd, 0);
  if (Fd >= 0)
    ::close(Fd);
  // The session bus, with gvfsd on it and its FUSE folder mounted.
  QDBusConnection Bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(Bus.isConnected());
  EXPECT_TRUE(Bus.interface()->isServiceRegistered(QStringLiteral("org.gtk.vfs.Daemon")).value());
  QFile Info(QStringLiteral("/proc/self/mountinfo"));
  Info.open(QIODevice::ReadOnly);
  EXPECT_TRUE(FuseMountAt(Run + QStringLiteral("/gvfs"))) << qPrintable(Run) << "\n" << Info.readAll().constData();
  // A home folder of the user's own.
  EXPECT_EQ(QFileInfo(qEnvironmentVariable("HOME")).ownerId(), ::geteuid());
}

TEST(DesktopSession_E2E_User, DISABLED_Fails)
{
  FAIL() << "as asked";
}

TEST(DesktopSession_E2E, TheUserHasASessionAndNothingIsLeftAfterwards)
{
  VELKARO_REQUIRE_ROOT();
  struct stat Before;
  ASSERT_EQ(::stat("/dev/fuse", &Before), 0);
  QString User, Run;
  uint Uid = 0;
  {
    DesktopSession Desktop;
    if (!Desktop.Start())
      VELKARO_E2E_SKIP(Desktop.Error());
    User = Desktop.User();
    Uid = Desktop.UserId();
    Run = Desktop.RuntimeFolder();
    QByteArray Out;
    EXPECT_TRUE(Desktop.RunTest(QStringLiteral("DesktopSession_E2E_User.DISABLED_WhatTheUserHas"),
                                {{QStringLiteral("VLK_CHILD_UID"), QString::number(Uid)}}, &Out))
        << Out.constData();
    // A failing test as the user is a failure here, not a pass.
    EXPECT_FALSE(Desktop.RunTest(QStringLiteral("DesktopSession_E2E_User.DISABLED_Fails")));
    // The user's FUSE folder is theirs alone: not a mount in the test's own namespace.
    EXPECT_FALSE(FuseMountAt(Desktop.GVfsFolder()));
    EXPECT_FALSE(ProcessesOfUser(Uid).isEmpty());
  }
  // Stopped processes may stay zombies of init for a moment.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessesOfUser(Uid).isEmpty(); }, 10000));
  EXPECT_EQ(::getpwnam(User.toUtf8().constData()), nullptr);
  EXPECT_FALSE(QFileInfo::exists(Run));
  // The machine's own /dev/fuse is as it was.
  struct stat After;
  ASSERT_EQ(::stat("/dev/fuse", &After), 0);
  EXPECT_EQ(After.st_mode, Before.st_mode);
  EXPECT_EQ(After.st_uid, Before.st_uid);
}
