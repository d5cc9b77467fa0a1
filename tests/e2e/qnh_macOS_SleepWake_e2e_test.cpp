/*
 * Checks the sleep and wake callbacks, and the inhibitor that goes with them, against a mocked
 * logind on a private bus. Emitted PrepareForSleep signals travel through the installed source to
 * the callbacks, while the inhibitor is checked on both sides, in the source and in logind's own
 * list. The source has to be installed before the watch starts.
 */
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "harness/PrivateBus.h"
#include "platform/linux/LogindLinux.h"
#include "support/qnh_macOS_SleepWake.h"

namespace {

const QString Login1 = "org.freedesktop.login1";
const QString Login1Path = "/org/freedesktop/login1";
const QString Manager = "org.freedesktop.login1.Manager";

// Has to be declared after its source, so that the watch is stopped and the pointer cleared before
// the source is destroyed.
class InstalledSource
{
public:
  explicit InstalledSource(SleepWakeSource* S) { SetSleepWakeSource(S); }
  ~InstalledSource()
  {
    StopSleepWakeWatch();
    SetSleepWakeSource(nullptr);
  }
};

// "who:mode" of every inhibitor logind holds.
QStringList Inhibitors(const QDBusConnection& Bus)
{
  QStringList Out;
  const QDBusMessage R = CallOnBus(Bus, Login1, Login1Path, Manager, "ListInhibitors");
  // An error becomes an entry of its own, so a failed call cannot pass for an empty list.
  if (R.type() != QDBusMessage::ReplyMessage)
    return {"error: " + R.errorMessage()};
  const QDBusArgument A = qvariant_cast<QDBusArgument>(R.arguments().constFirst());
  A.beginArray();
  while (!A.atEnd()) {
    QString What, Who, Why, Mode;
    quint32 Uid, Pid;
    A.beginStructure();
    // The fields must be read in the order of the reply's structure, including those not used. An
    // entry comes out as what, who and mode, such as sleep:Velkaro:delay.
    A >> What >> Who >> Why >> Mode >> Uid >> Pid;
    A.endStructure();
    Out << What + ":" + Who + ":" + Mode;
  }
  A.endArray();
  return Out;
}

} // namespace

// logind's PrepareForSleep on a bus of our own reaches the callbacks; the delay lock is held while awake.
TEST(qnh_macOS_SleepWake_E2E, PrepareForSleepReachesTheCallbacks)
{
  VELKARO_REQUIRE_ROOT();
  PrivateBus Bus(PrivateBus::Flavour::System);
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  DBusMock Logind(Bus, Login1, {"--system", "-t", "logind"});
  if (!Logind.Running())
    VELKARO_E2E_SKIP("python3-dbusmock's logind template: " + Logind.Error());
  BusConnection Connection(Bus.Address());
  const QDBusConnection& C = Connection.Bus;
  {
    LinuxSleepWakeSource Source(C);
    InstalledSource Use(&Source);
    QStringList Calls;
    ASSERT_TRUE(StartSleepWakeWatch([&]() { Calls << "sleep"; }, [&]() { Calls << "wake"; }));
    EXPECT_TRUE(Source.HoldsInhibitor());
    EXPECT_EQ(Inhibitors(C), QStringList({"sleep:Velkaro:delay"}));

    ASSERT_TRUE(EmitMockSignal(C, Login1, Login1Path, Manager, "PrepareForSleep", "b", {true}));
    EXPECT_TRUE(PumpUntil([&]() { return Calls.size() >= 1; }));
    EXPECT_EQ(Calls, QStringList({"sleep"}));
    // The handler has run: the machine may sleep.
    EXPECT_FALSE(Source.HoldsInhibitor());
    // Logind notices the released lock only after a moment, so its list is polled instead of read
    // once.
    EXPECT_TRUE(PumpUntil([&]() { return Inhibitors(C).isEmpty(); }));

    ASSERT_TRUE(EmitMockSignal(C, Login1, Login1Path, Manager, "PrepareForSleep", "b", {false}));
    EXPECT_TRUE(PumpUntil([&]() { return Calls.size() >= 2; }));
    EXPECT_EQ(Calls, QStringList({"sleep", "wake"}));
    // The lock is taken again on waking, ready to delay the next sleep.
    EXPECT_TRUE(Source.HoldsInhibitor());

    StopSleepWakeWatch();
    EXPECT_FALSE(Source.HoldsInhibitor());
    EmitMockSignal(C, Login1, Login1Path, Manager, "PrepareForSleep", "b", {true});
    EmitMockSignal(C, Login1, Login1Path, Manager, "PrepareForSleep", "b", {false});
    // Pumps for the full period, as the condition is never true, so that late signals would show
    // up in the count.
    PumpUntil([]() { return false; }, 300);
    EXPECT_EQ(Calls.size(), 2);
  }
}

TEST(qnh_macOS_SleepWake_E2E, NoLogindOnTheBus)
{
  VELKARO_REQUIRE_ROOT();
  PrivateBus Bus(PrivateBus::Flavour::System);
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  BusConnection C(Bus.Address());
  {
    LinuxSleepWakeSource Source(C.Bus);
    InstalledSource Use(&Source);
    // Without logind the start reports failure, and no lock may be left behind.
    EXPECT_FALSE(StartSleepWakeWatch([]() {}, []() {}));
    EXPECT_FALSE(Source.HoldsInhibitor());
  }
}
