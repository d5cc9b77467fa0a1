/*
 * Checks the screen lock query and the lock watch against mocked D-Bus services. One private bus
 * stands in for both the system and the session bus, so the same connection is passed twice to the
 * state object. The test drives the mocks by method calls and emitted signals, then pumps the
 * event loop until the callback has recorded them. A state object has to be installed before the
 * query or the watch is used, and it must outlive its installation.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "harness/PrivateBus.h"
#include "platform/linux/LogindLinux.h"
#include "support/qnh_macOS_ScreenLocked.h"

namespace {

const QString Login1 = "org.freedesktop.login1";

// Declared after the state object, so it is destroyed first: the watch ends and the pointer is
// cleared while the object still exists.
class InstalledLockState
{
public:
  explicit InstalledLockState(ScreenLockState* S) { SetScreenLockState(S); }
  ~InstalledLockState()
  {
    StopScreenLockWatch();
    SetScreenLockState(nullptr);
  }
};

} // namespace

// logind's session Lock and Unlock and its LockedHint, and the ScreenSaver service, on a bus of our own.
TEST(qnh_macOS_ScreenLocked_E2E, LogindAndScreenSaverOnAPrivateBus)
{
  VELKARO_REQUIRE_ROOT();
  PrivateBus Bus;
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  DBusMock Logind(Bus, Login1, {"--system", "-t", "logind"});
  if (!Logind.Running())
    VELKARO_E2E_SKIP("python3-dbusmock's logind template: " + Logind.Error());
  BusConnection C(Bus.Address());
  // The session belongs to the user running the test, so the lookup by LogindSessionPath has a
  // match to find.
  const QDBusMessage Added = CallOnBus(C.Bus, Login1, "/org/freedesktop/login1", "org.freedesktop.DBus.Mock",
                                       "AddSession", {"c7", "seat0", quint32(::getuid()), "tester", true});
  ASSERT_EQ(Added.type(), QDBusMessage::ReplyMessage) << qPrintable(Added.errorMessage());
  const QString Session = "/org/freedesktop/login1/session/c7";
  // Overrides the id of the login the tests run in, which would name a session this mock does not
  // have.
  ScopedEnv NoSessionId("XDG_SESSION_ID", "");
  EXPECT_EQ(LogindSessionPath(C.Bus), Session);

  LinuxScreenLockState State(C.Bus, C.Bus);
  InstalledLockState Use(&State);
  auto SetHint = [&](bool V) {
    CallOnBus(C.Bus, Login1, Session, "org.freedesktop.login1.Session", "SetLockedHint", {V});
  };
  SetHint(true);
  EXPECT_TRUE(IsScreenLocked());
  SetHint(false);
  EXPECT_FALSE(IsScreenLocked());

  QList<bool> Calls;
  ASSERT_TRUE(StartScreenLockWatch([&Calls](bool L) { Calls << L; }));
  CallOnBus(C.Bus, Login1, Session, "org.freedesktop.login1.Session", "Lock");
  // Signals are delivered through the event loop, so the list would still be empty without
  // pumping.
  EXPECT_TRUE(PumpUntil([&]() { return Calls.size() >= 1; }));
  CallOnBus(C.Bus, Login1, Session, "org.freedesktop.login1.Session", "Unlock");
  EXPECT_TRUE(PumpUntil([&]() { return Calls.size() >= 2; }));
  EXPECT_EQ(Calls, QList<bool>({true, false}));

  // A screen saver on the session bus answers first, and its changes are reported too.
  DBusMock Saver(
      Bus, "org.freedesktop.ScreenSaver",
      {"--session", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
      "/org/freedesktop/ScreenSaver");
  ASSERT_TRUE(Saver.Running()) << qPrintable(Saver.Error());
  // The LockedHint was last set to false, so a true result below can only come from the screen
  // saver.
  ASSERT_TRUE(Saver.AddMethod("org.freedesktop.ScreenSaver", "GetActive", "", "b", "ret = True"));
  EXPECT_TRUE(IsScreenLocked());
  Calls.clear();
  // Started again now that the screen saver is on the bus.
  ASSERT_TRUE(StartScreenLockWatch([&Calls](bool L) { Calls << L; }));
  ASSERT_TRUE(EmitMockSignal(C.Bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                             "org.freedesktop.ScreenSaver", "ActiveChanged", "b", {true}));
  EXPECT_TRUE(PumpUntil([&]() { return Calls.size() >= 1; }));
  EXPECT_EQ(Calls, QList<bool>({true}));

  // After the stop nothing reaches the callback.
  StopScreenLockWatch();
  Calls.clear();
  CallOnBus(C.Bus, Login1, Session, "org.freedesktop.login1.Session", "Lock");
  EmitMockSignal(C.Bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                 "ActiveChanged", "b", {false});
  // The condition is never met, so this pumps for the whole period and gives a stray signal time
  // to arrive.
  PumpUntil([]() { return false; }, 300);
  EXPECT_TRUE(Calls.isEmpty());
}

// A desktop with neither source: nothing is watched, and the screen counts as unlocked.
TEST(qnh_macOS_ScreenLocked_E2E, NoSourceOnTheBus)
{
  VELKARO_REQUIRE_ROOT();
  PrivateBus Bus;
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  BusConnection C(Bus.Address());
  LinuxScreenLockState State(C.Bus, C.Bus);
  InstalledLockState Use(&State);
  EXPECT_FALSE(IsScreenLocked());
  EXPECT_FALSE(StartScreenLockWatch([](bool) {}));
}
