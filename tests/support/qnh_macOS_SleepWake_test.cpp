/*
 * Checks, with a fake event source, that sleep and wake events reach the matching callbacks
 * between start and stop, and that stopping takes the observers off the source again.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "fakes/FakeWatchers.h"
#include "support/qnh_macOS_SleepWake.h"

using Ev = SleepWakeSource::Event;

TEST(qnh_macOS_SleepWake, SleepAndWakeReachTheirCallbacks)
{
  FakeSleepWakeSource Source;
  StopSleepWakeWatch(); // before any start: nothing happens
  EXPECT_EQ(Source.Observers(), 0);

  QStringList Calls;
  EXPECT_TRUE(StartSleepWakeWatch([&Calls]() { Calls << "sleep"; }, [&Calls]() { Calls << "wake"; }));
  // One start call registers two observers, one for each event.
  EXPECT_EQ(Source.Observers(), 2);
  Source.Emit(Ev::WillSleep);
  Source.Emit(Ev::DidWake);
  EXPECT_EQ(Calls, QStringList({"sleep", "wake"}));

  StopSleepWakeWatch();
  EXPECT_EQ(Source.Observers(), 0);
  Source.Emit(Ev::WillSleep);
  Source.Emit(Ev::DidWake);
  EXPECT_EQ(Calls.size(), 2);
}

TEST(qnh_macOS_SleepWake, SingleWatchesAndMissingSource)
{
  FakeSleepWakeSource Source;
  int Wakes = 0;
  EXPECT_TRUE(StartWokeUpWatch([&Wakes]() { ++Wakes; }));
  // Must not count as a wake: of the two events sent, only DidWake raises Wakes, to 1.
  Source.Emit(Ev::WillSleep);
  Source.Emit(Ev::DidWake);
  EXPECT_EQ(Wakes, 1);
  StopSleepWakeWatch();
  EXPECT_EQ(Source.Observers(), 0);

  Source.Present = false;
  EXPECT_FALSE(StartSleepWakeWatch([]() {}, []() {}));
  // A failed start leaves no observer behind.
  EXPECT_EQ(Source.Observers(), 0);
  StopSleepWakeWatch();
}
