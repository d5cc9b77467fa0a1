// The program's look as the desktop says it: the built program on a virtual display of the
// test's own, the desktop's colour scheme from a portal on a session bus of the test's own,
// and the window judged by the pixels on the screen.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "harness/PrivateBus.h"
#include "harness/XvfbDisplay.h"

namespace {

// The mean lightness (0..255) of Area on the screen as it is now.
int ScreenLightness(XvfbDisplay& Screen, const QRect& Area, const QString& Name)
{
  const QImage Shot(Screen.SaveScreen(Name));
  const QRect R = Area.intersected(Shot.rect());
  if (R.isEmpty())
    return -1;
  qint64 Sum = 0, Count = 0;
  for (int Y = R.top(); Y <= R.bottom(); Y += 2)
    for (int X = R.left(); X <= R.right(); X += 2, ++Count)
      Sum += QColor(Shot.pixel(X, Y)).lightness();
  return int(Sum / Count);
}

// Waits up to TimeoutMS for Area's lightness to satisfy Wanted; the last value read.
int WaitForLightness(XvfbDisplay& Screen, const QRect& Area, const QString& Name,
                     const std::function<bool(int)>& Wanted, int TimeoutMS = 10000)
{
  QElapsedTimer T;
  T.start();
  int L = ScreenLightness(Screen, Area, Name);
  while (!Wanted(L) && T.elapsed() < TimeoutMS) {
    QThread::msleep(300);
    L = ScreenLightness(Screen, Area, Name);
  }
  return L;
}

} // namespace

// Xvfb gives Qt a light palette whatever the desktop says; a dark scheme still makes a dark
// window, and a switch of the scheme while the program runs shows at once.
TEST(velkaro_Appearance_E2E, TheWindowIsAsDarkOrLightAsTheDesktopSays)
{
  TemporaryHome Home;
  QDir().mkpath(Home.ConfigHome());
  QFile Settings(Home.ConfigHome() + QStringLiteral("/com.Quenhart.Velkaro4.ini"));
  ASSERT_TRUE(Settings.open(QIODevice::WriteOnly));
  Settings.write("[Info]\nFormatVersion=4\nShareCount=1\n\n[Preferences]\nShowNotifications=No\n\n"
                 "[Share1]\nShareGUID={5C2E0000-0000-4000-8000-00000000A001}\nEnabled=Yes\nMenuTitle=Office\n"
                 "ShareType=stSMB\nURL=127.0.0.1\nRemotePath=office\n");
  Settings.close();

  PrivateBus Bus;
  if (!Bus.Running())
    VELKARO_E2E_SKIP(QStringLiteral("no private bus: ") + Bus.Error());
  DBusMock Portal(Bus, QStringLiteral("org.freedesktop.portal.Desktop"),
                  {QStringLiteral("-t"), FixturePath(QStringLiteral("dbus/portal_settings.py")), QStringLiteral("-p"),
                   QStringLiteral("{\"color_scheme\": 1}")},
                  QStringLiteral("/org/freedesktop/portal/desktop"));
  ASSERT_TRUE(Portal.Running()) << qPrintable(Portal.Error());

  const XvfbDisplay::Options Opts;
  XvfbDisplay Screen(Opts);
  if (const QString Missing = XvfbDisplay::ToolsMissing(Opts); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  ASSERT_TRUE(Screen.Start()) << qPrintable(Screen.Error());
  QProcessEnvironment Env;
  Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Bus.Address());
  ASSERT_TRUE(Screen.StartProgram(Env));
  // Without a tray the window is shown at start.
  const QString Main = Screen.WaitForWindow(QStringLiteral(" - Share Definitions"));
  ASSERT_FALSE(Main.isEmpty()) << qPrintable(Screen.ProgramOutput());
  const QRect Window = Screen.WindowGeometry(Main);

  const auto Dark = [](int L) { return L >= 0 && L < 90; };
  const auto Light = [](int L) { return L > 170; };
  int L = WaitForLightness(Screen, Window, QStringLiteral("appearance-dark"), Dark);
  EXPECT_TRUE(Dark(L)) << "mean lightness " << L << "; "
                       << qPrintable(QStringLiteral(VELKARO_BINARY_DIR "/Testing/Temporary/appearance-dark.png"));

  BusConnection Client(Bus.Address());
  const QDBusMessage Reply = CallOnBus(
      Client.Bus, QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Test"), QStringLiteral("SetColorScheme"), {QVariant::fromValue(uint(2))});
  ASSERT_NE(Reply.type(), QDBusMessage::ErrorMessage) << qPrintable(Reply.errorMessage());
  L = WaitForLightness(Screen, Window, QStringLiteral("appearance-light"), Light);
  EXPECT_TRUE(Light(L)) << "mean lightness " << L << " after the switch to light";
}
