// The main window's alias lookups against avahi-daemon in its own namespace: the
// aliases found are stored with the share, and a volume mounted under one of them is
// recognised as that share.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"
#include "harness/AvahiNamespace.h"
#include "harness/WindowSshfsRoad.h"
#include "harness/PrivateBus.h"
#include "harness/SshdServer.h"
#include "platform/AppTerminating.h"
#include "platform/PlatformPaths.h"

namespace {

// Detaches the volume at Path when the scope ends, so an ASSERT that returns early doesn't leave
// it mounted. MNT_DETACH works even while files are in use; an empty Path does nothing.
struct Unmounter
{
  QString Path;
  ~Unmounter()
  {
    if (!Path.isEmpty())
      ::umount2(QFile::encodeName(Path).constData(), MNT_DETACH);
  }
};

} // namespace

TEST(main_AliasLookup_E2E, FoundAliasesAreStoredAndAVolumeUnderOneIsMatched)
{
  VELKARO_REQUIRE_ROOT();
  if (!QFileInfo(PlatformPaths::SSHFS()).isFile() || !QFileInfo::exists(QStringLiteral("/dev/fuse")))
    VELKARO_E2E_SKIP(QStringLiteral("sshfs or /dev/fuse is missing"));
  TemporaryHome Home;
  AvahiNamespace Avahi;
  if (!Avahi.Start())
    VELKARO_E2E_SKIP(Avahi.Error());
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  // The service name and type don't appear in the aliases expected below: those are built from the
  // host's name and the address alone.
  ASSERT_TRUE(Avahi.Publish("Velkaro Test NAS", "_smb._tcp", 4455)) << qPrintable(Avahi.Error());
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello\n"));
  const QString Host = Avahi.HostName();

  WindowTestScope Scope;
  RecordingLogSink& Log = Scope.Log;
  {
    TVelkaro Form;
    StartQuietly(Form);
    const auto Text = [&] { return Log.Texts().join(u'\n').toStdString(); };

    TNetworkShare S;
    NewShareGUID(S.ShareGUID);
    S.Enabled = true;
    S.MenuTitle = QStringLiteral("Nas");
    S.ShareType = stSSHFS;
    // The share knows the server by address only, so the later mount by name can't match on the
    // URL text itself.
    S.URL = QStringLiteral("127.0.0.1");
    S.Port = Server.Port();
    S.UseLogin = true;
    S.Username = Server.User();
    S.RemotePath = Server.UserHome() + QStringLiteral("/data");
    const qint32 Index = ShareList().Add(S);
    const QString Expected = QStringLiteral("[%1.local][%1][127.0.0.1]").arg(Host.toLower());
    Log.Clear();
    Form.RequestAliasLookup(Index);
    // The result arrives while qWaitFor runs the event loop, and each pass reads the share from
    // the list again because S is only the local definition.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShareList().Share(Index).ServerAliases == Expected; }, 20000)) << Text();
    EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- Network Alias Lookup Result for: \"127.0.0.1\"\n  Aliases: ") +
                                     Expected))
        << Text();
    EXPECT_TRUE(Log.Texts().contains(QStringLiteral("  NetworkShares updates:\n  - \"Nas\" [%1]").arg(Index)))
        << Text();

    // Someone mounts the server under its service-discovery name.
    const QString Point = Home.Path() + QStringLiteral("/byname");
    ASSERT_TRUE(QDir().mkpath(Point));
    QProcess Mount;
    Mount.start(PlatformPaths::SSHFS(),
                {"-p", QString::number(Server.Port()), Server.User() + "@" + Host + ".local:" + S.RemotePath, Point,
                 "-o", "password_stdin,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,PubkeyAuthentication=no"});
    // With password_stdin sshfs reads one line from its input, hence the newline; public keys are
    // off, so this password is what logs in.
    Mount.write(Server.Password().toUtf8() + '\n');
    Mount.closeWriteChannel();
    // sshfs goes into the background once the volume is up, so an exit code of 0 means mounted.
    ASSERT_TRUE(Mount.waitForFinished(20000) && Mount.exitCode() == 0) << Mount.readAllStandardError().constData();
    // Declared after Home and Form, so it is destroyed first and the volume is gone before either
    // of them.
    Unmounter Sweep{Point};
    // Each pass that finds the share unmounted asks for another forced status update, if there is
    // a status thread at that moment.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          if (ShareList().Share(Index).Mounted)
            return true;
          if (TStatusThread* Status = Form.StatusThread())
            Status->SetForcedUpdate(true);
          return false;
        },
        30000))
        << Text();
    EXPECT_EQ(ShareList().Share(Index).MountedPath, Point);
    Form.FormDestroy();
  }
}
