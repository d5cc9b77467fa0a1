/*
 * Checks the screen lock functions against a fake source: the state is read afresh on each query,
 * while changes reach the callback only between a successful start and the stop.
 */
#include <QList>
#include <gtest/gtest.h>

#include "fakes/FakeWatchers.h"
#include "support/qnh_macOS_ScreenLocked.h"

TEST(qnh_macOS_ScreenLocked, StateAndLockUnlockCalls)
{
  FakeScreenLockState Source;
  EXPECT_FALSE(IsScreenLocked());
  Source.Locked = true;
  EXPECT_TRUE(IsScreenLocked());

  QList<bool> Calls;
  EXPECT_TRUE(StartScreenLockWatch([&Calls](bool L) { Calls << L; }));
  Source.Change(true);
  Source.Change(false);
  EXPECT_EQ(Calls, QList<bool>({true, false}));

  StopScreenLockWatch();
  EXPECT_FALSE(Source.Watching());
  Source.Change(true);
  // Still the two calls from before the stop.
  EXPECT_EQ(Calls.size(), 2);
}

TEST(qnh_macOS_ScreenLocked, NoCallbackOrNoSource)
{
  FakeScreenLockState Source;
  // A notification while no callback is set is dropped.
  EXPECT_TRUE(StartScreenLockWatch(nullptr));
  Source.Change(true);
  StopScreenLockWatch();

  Source.Present = false;
  bool Called = false;
  EXPECT_FALSE(StartScreenLockWatch([&Called](bool) { Called = true; }));
  // Sent although the start failed, to show that the refused callback was not kept.
  Source.Change(true);
  EXPECT_FALSE(Called);
  StopScreenLockWatch();
}
