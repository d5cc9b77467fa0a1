/*
 * Compares two TPreferences records with one EXPECT_EQ per listed field, so a single run can
 * report several differences.
 */
#pragma once
// Compares two preference records field by field, naming each field that differs.

#include <gtest/gtest.h>

#include "core/vlk_preferences.h"

inline void ExpectSamePreferences(const TPreferences& P, const TPreferences& Before)
{
// #F is the field's name as text: a difference in FastPing prints "FastPing". A new field is
// compared once it has a line below.
#define SAME(F) EXPECT_EQ(P.F, Before.F) << #F
  SAME(StartAtSystemStart);
  SAME(ShowAppHints);
  SAME(ShowConfirmations);
  SAME(SaveWindowPosition);
  SAME(AlwaysHidePassword);
  SAME(RemountOnWakeUp);
  SAME(EjectUSBOnSleep);
  SAME(QuickUnMountNetwork);
  SAME(QuickUnMountClose);
  SAME(ShowNotifications);
  SAME(NotificationsBeep);
  SAME(RevealInFinderShowsContent);
  SAME(AlwaysPingBeforeMount);
  SAME(FastPing);
  SAME(MountWhenUnlocked);
  SAME(DoNetworkPoling);
  SAME(PollingSeconds);
  SAME(LocalINIFile);
  SAME(SharedINIFile);
  SAME(ProtectPreferences);
  SAME(AdminContactInfo);
  SAME(AutoCloseLogWindow);
  SAME(MaxLinesLog);
#undef SAME
}
