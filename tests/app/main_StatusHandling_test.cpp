// The main window's side of the status thread: a share list read anew shows its
// mounted shares again at the next poll, without waiting for the mounts to change.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"

namespace {

// One open SSH session to 192.0.2.7 as anna, on a network that is always there.
class OneSession : public TStatusThreadTools
{
public:
  bool IsNetworkActive() override { return true; }
  QString GetDefaultGateway() override { return QStringLiteral("127.0.0.1"); }
  QString GetMACAddress(const QString&, bool) override { return QStringLiteral("02:00:00:00:00:01"); }
  bool Ping(const QString&, qint32, qint32) override { return false; }
  TMountedShares ListSSHProcesses() override
  {
    TMountedShare S;
    S.Server = QStringLiteral("192.0.2.7");
    S.User = QStringLiteral("anna");
    S.ShareType = stSSH;
    return {S};
  }
};

TEST(main_StatusHandling, SettingsLoadedAgainShowTheMountedSharesAtTheNextPoll)
{
  TemporaryHome Home;
  RecordingLogSink Log;
  ShareList().Clear();
  SetPreferenceDefaults();
  QDir().mkpath(Home.ConfigHome());
  QFile F(Preferences.LocalINIFile);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write("[Info]\nFormatVersion=4\nShareCount=1\n[Preferences]\nShowNotifications=No\n[Share1]\n"
          "ShareGUID={00000000-0000-4000-8000-000000000001}\nEnabled=Yes\nMenuTitle=Shell\nShareType=stSSH\n"
          "URL=192.0.2.7\nUsername=anna\n");
  F.close();

  auto W = std::make_unique<TVelkaro>();
  W->LoadSettings(QString());
  ASSERT_EQ(ShareList().Count(), 1);
  OneSession Tools;
  QPointer<TStatusThread> Status = new TStatusThread(true, &Tools);
  Status->StepMS = 20;
  Status->IntervalMS = 50; // passes follow each other quickly; they report only changes
  W->SetStatusThread(Status);
  Status->start();
  ASSERT_TRUE(QTest::qWaitFor([] { return ShareList().Share(0).Mounted; }, 5000)) << "the first report";

  // Loading the settings again rebuilds the list: the session is still open, and
  // the passes that follow find the same as before.
  W->LoadSettings(QString());
  ASSERT_FALSE(ShareList().Share(0).Mounted);
  EXPECT_TRUE(QTest::qWaitFor([] { return ShareList().Share(0).Mounted; }, 3000));

  W->SetStatusThread(nullptr);
  ASSERT_TRUE(Status->StopAndWait(10000));
  QTest::qWaitFor(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Status.isNull();
      },
      5000);
  W.reset();
  ShareList().Clear();
}

} // namespace
