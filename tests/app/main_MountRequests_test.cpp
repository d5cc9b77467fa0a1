// The main window's mount entry points, retry timer and status reports, wired to the
// mount control.

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_IdleTimer.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/RecordingLogSink.h"
#include "platform/Clock.h"

namespace {

// Runs a real TVelkaro window against a status thread object that is not started, so a test fills
// the thread's fields by hand and calls StatusUpdate itself, and no polling comes between.
// FormCreate is not called: the window has what its constructor and SetUp give it.
struct main_MountRequests : ::testing::Test
{
  TemporaryHome Home;
  RecordingLogSink Log;
  FakeProcessRunner Runner;
  // Copied when the fixture is constructed, before SetUp changes the global Preferences, so that
  // TearDown can put the former values back.
  TPreferences OldPreferences = Preferences;
  std::unique_ptr<TVelkaro> W;
  TStatusThread* Status = nullptr; // not started: holds the fields a report hands over
  QStringList Notified;
  QUdpSocket Receiver;

  void SetUp() override
  {
    ShareList().Clear();
    Preferences.ShowNotifications = true;
    Preferences.MountWhenUnlocked = false;
    Preferences.AlwaysPingBeforeMount = false;
    // Port 0 lets the system pick a free port. The bind has to come before AddWake, which reads
    // localPort() so that the wake packet arrives at this socket.
    ASSERT_TRUE(Receiver.bind(QHostAddress::AnyIPv4, 0));
    W = std::make_unique<TVelkaro>();
    // Joins the four arguments with "|", so that one string comparison checks them together.
    W->ShowNotification = [this](const QString& T, const QString& M, const QString& C, bool Icon) {
      Notified << T + "|" + M + "|" + C + "|" + (Icon ? "icon" : "no icon");
    };
    Status = new TStatusThread(true);
    Status->SetNetworkActive(true);
    W->SetStatusThread(Status);
    W->show();
  }
  void TearDown() override
  {
    // The window goes before Status because it still holds the pointer given to SetStatusThread
    // and does not own the object.
    W.reset();
    delete Status;
    ShareList().Clear();
    Preferences = OldPreferences;
  }
  // A Wake-on-LAN entry: it is requested without a worker thread.
  qint32 AddWake(const QString& Title)
  {
    TNetworkShare S;
    NewShareGUID(S.ShareGUID);
    S.Enabled = true;
    S.MenuTitle = Title;
    S.ShareType = stWOL;
    S.WOLMac = QStringLiteral("00:11:22:33:44:55");
    S.WOLBroadcast = QStringLiteral("127.255.255.255");
    S.WOLPort = Receiver.localPort();
    S.UseMountDelay = true;
    S.MountDelay = 0;
    S.MountAttempts = 1;
    // Differs from 0, the value the button test uses for a request that is used up.
    S.MountAttemptsLeft = -1;
    return ShareList().Add(S);
  }
};

TEST_F(main_MountRequests, MountButtonStartsAFreshRequestForTheSelectedShare)
{
  const qint32 i = AddWake(QStringLiteral("Wake"));
  ShareList().Share(i).MountAttemptsLeft = 0; // the last request used its attempts
  ShareList().Share(i).LastMountAttempt = NowDays();
  ShareList().Share(i).AutoMountForceStop = true;
  // The click acts on the selected share, so the selection must come first.
  W->SelectNode(i);
  Log.Clear();
  W->btnMountShareClick();
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("Mount requested for: \"Wake\"")));
  EXPECT_FALSE(Log.Texts().contains(QStringLiteral("- Request denied: No mount attempts left")));
  // waitForReadyRead waits for new data, so a packet that has already arrived is looked for first;
  // otherwise the wait could run out its 2000 ms.
  EXPECT_TRUE(Receiver.hasPendingDatagrams() || Receiver.waitForReadyRead(2000));
  EXPECT_FALSE(ShareList().Share(i).AutoMountForceStop);

  // A mounted share is left alone.
  ShareList().Share(i).Mounted = true;
  // Emptied again so that an empty log shows the second click ending before even the request line.
  Log.Clear();
  W->btnMountShareClick();
  EXPECT_TRUE(Log.Texts().isEmpty());
}

TEST_F(main_MountRequests, RetryTimerEventsShowTheLabel)
{
  Log.Clear();
  W->MountAttemptsIdleTimer->SetEnabled(true);
  EXPECT_TRUE(W->lblRetryMount->isVisibleTo(W.get()));
  EXPECT_EQ(W->MountAttemptsIdleTimer->Interval(), 30000);
  W->MountAttemptsIdleTimer->SetEnabled(false);
  EXPECT_FALSE(W->lblRetryMount->isVisibleTo(W.get()));
  EXPECT_EQ(Log.Texts(),
            (QStringList{QStringLiteral("- RETRY MOUNT TIMER: Started 1 minute timer for remount attempts"),
                         QStringLiteral("- RETRY MOUNT TIMER: Stopping timer")}));
}

TEST_F(main_MountRequests, StatusReportMarksSharesAndTheNetworkLabel)
{
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.Enabled = true;
  S.MenuTitle = QStringLiteral("Nas");
  S.ShareType = stSMB;
  S.URL = QStringLiteral("nas.local");
  S.RemotePath = QStringLiteral("/data");
  ShareList().Add(S);
  // The entry agrees with the share in server, type and remote path; its last text is what the
  // share gets as MountedPath.
  Status->MountedShares = {TMountedShare{QStringLiteral("nas.local"), stSMB, QString(), QStringLiteral("/data"),
                                         QString(), QStringLiteral("/mnt/nas")}};
  Status->NetworkActive = true;
  W->StatusUpdate(QStringLiteral("report"));
  EXPECT_TRUE(ShareList().Share(0).Mounted);
  EXPECT_EQ(ShareList().Share(0).MountedPath, QStringLiteral("/mnt/nas"));
  EXPECT_FALSE(W->lblNetworkStatus->isVisibleTo(W.get()));
  EXPECT_TRUE(Status->ScanMounts);
  EXPECT_TRUE(Notified.isEmpty()); // the first report is muted

  Status->MountedShares.clear();
  Status->NetworkActive = false;
  // An empty mount list turns the share back to unmounted. The notification still names /mnt/nas,
  // the path stored by the first report.
  W->StatusUpdate(QStringLiteral("report"));
  EXPECT_FALSE(ShareList().Share(0).Mounted);
  EXPECT_TRUE(W->lblNetworkStatus->isVisibleTo(W.get()));
  EXPECT_EQ(Notified, QStringList{QStringLiteral("Share Unmounted|Nas|/mnt/nas|no icon")});
}

TEST_F(main_MountRequests, StatusThreadSteering)
{
  W->SetStatusInterval(7);
  EXPECT_EQ(Status->IntervalMS, 7000);
  Preferences.PollingSeconds = 12;
  W->ApplyPollingInterval();
  EXPECT_EQ(Status->IntervalMS, 12000);
  // Periods whose milliseconds pass 2^31 stay positive.
  W->SetStatusInterval(2147484);
  // 2147484 s are 2147484000 ms, 353 more than a signed 32-bit integer holds, so the product has
  // to be formed in 64 bits.
  EXPECT_EQ(Status->IntervalMS, Q_INT64_C(2147484000));
  Preferences.PollingSeconds = std::numeric_limits<qint32>::max();
  W->ApplyPollingInterval();
  // The cast comes before the multiplication; otherwise the expected value itself would overflow.
  EXPECT_EQ(Status->IntervalMS, qint64(std::numeric_limits<qint32>::max()) * 1000);
  W->SetRawStatusDumps(true);
  EXPECT_TRUE(Status->RawDumps);
  W->ForceStatusUpdate();
  EXPECT_TRUE(Status->ForcedUpdate);
  ASSERT_TRUE(bool(Status->OnShowStatus));
}

} // namespace
