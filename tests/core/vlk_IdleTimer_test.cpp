/*
 * Checks that the timer signals start and stop only when its enabled state really changes, that it
 * keeps ticking until it is disabled, and that a slot may disable it from within its own tick.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/vlk_IdleTimer.h"

TEST(vlk_IdleTimer, StartAndStopEventsOnlyOnChanges)
{
  TIdleTimer Timer;
  Timer.SetInterval(20);
  QSignalSpy Started(&Timer, &TIdleTimer::OnStartTimer);
  QSignalSpy Stopped(&Timer, &TIdleTimer::OnStopTimer);
  QSignalSpy Ticks(&Timer, &TIdleTimer::OnTimer);

  Timer.SetEnabled(false);
  EXPECT_EQ(Stopped.count(), 0);
  Timer.SetEnabled(true);
  Timer.SetEnabled(true);
  EXPECT_EQ(Started.count(), 1);
  EXPECT_TRUE(Timer.Enabled());
  EXPECT_TRUE(Ticks.wait(2000));
  EXPECT_TRUE(Ticks.wait(2000)); // it repeats

  // Switched off from its own tick, as a retry pass with nothing left does.
  QObject::connect(&Timer, &TIdleTimer::OnTimer, [&] { Timer.SetEnabled(false); });
  EXPECT_TRUE(Ticks.wait(2000));
  EXPECT_EQ(Stopped.count(), 1);
  EXPECT_FALSE(Timer.Enabled());
  // Counted after the stop; the 100 ms wait then spans five 20 ms intervals, so a timer still
  // running would show.
  const qsizetype Count = Ticks.count();
  EXPECT_FALSE(Ticks.wait(100));
  EXPECT_EQ(Ticks.count(), Count);
}
