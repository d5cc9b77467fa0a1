#pragma once
// What the mount-control tests share: a private home, a fake clock, a recording log,
// a fake process runner, the fake ports and a control bound to them; the program's
// share list is emptied before and after each test.

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMountControlPorts.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/RecordingLogSink.h"
#include "platform/Clock.h"

class MountControlFixture : public ::testing::Test
{
protected:
  MountControlFixture() : Control(Ports)
  {
    Ports.Control = &Control;
    Ports.Time = &Time;
    ShareList().Clear();
  }
  ~MountControlFixture() override { ShareList().Clear(); }

  // An enabled SMB share with its own identity and no request running.
  static TNetworkShare MakeShare(const QString& Title, TNetworkShareType Type = stSMB)
  {
    TNetworkShare S;
    NewShareGUID(S.ShareGUID);
    S.Enabled = true;
    S.MenuTitle = Title;
    S.ShareType = Type;
    S.URL = Title.toLower() + QStringLiteral(".local");
    S.RemotePath = QStringLiteral("/data");
    S.MountAttempts = 3;
    S.MountAttemptsLeft = -1;
    S.LastMountAttempt = 0;
    S.AutoMountGatewayMAC = QStringLiteral("00:00:00:00:00:00");
    return S;
  }
  qint32 Add(const TNetworkShare& S) { return ShareList().Add(S); }
  TNetworkShare& At(qint32 Index) { return ShareList().Share(Index); }
  // A date-time value MS milliseconds before now.
  double Ago(qint64 MS) const { return NowDays() - double(MS) / 86400000.0; }

  QStringList MountedTitles() const
  {
    QStringList T;
    for (const TNetworkShare& S : Ports.MountThreads)
      T << S.MenuTitle;
    return T;
  }
  bool Logged(const QString& Line) const { return Log.Texts().contains(Line); }
  // Whether Lines were logged in this order (others may come between).
  ::testing::AssertionResult LoggedInOrder(const QStringList& Lines) const
  {
    const QStringList T = Log.Texts();
    qsizetype From = 0;
    for (const QString& L : Lines) {
      const qsizetype At = T.indexOf(L, From);
      if (At < 0)
        return ::testing::AssertionFailure() << "missing or out of order: " << qPrintable(L) << "\nlog:\n"
                                             << qPrintable(T.join(QStringLiteral("\n|"))) << "\n";
      From = At + 1;
    }
    return ::testing::AssertionSuccess();
  }

  TemporaryHome Home;
  FakeClock Time;
  RecordingLogSink Log;
  FakeProcessRunner Runner;
  FakeMountControlPorts Ports;
  TMountControl Control;
};
