// The program's windows as a user meets them: the built program on a virtual display of
// the test's own, driven by pointer and keyboard (xdotool), and judged by what the
// screen shows (OCR), with and without a window manager.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "harness/XvfbDisplay.h"

namespace {

// Shares holds one block of "Key=Value" lines per share, without its section header. Those blocks
// and Preferences must end each line with a newline, because they are joined as they stand. The
// program has to be started after this call to find the settings.
void WriteSettings(const TemporaryHome& Home, const QString& Preferences, const QStringList& Shares)
{
  // Preferences is appended straight after the [Preferences] lines, so its keys fall into that
  // section; an empty string adds none. ShareCount follows the list, so two blocks give
  // ShareCount=2.
  QString Text = QStringLiteral("[Info]\nFormatVersion=4\nShareCount=%1\n\n[Preferences]\nShowNotifications=No\n")
                     .arg(Shares.size()) +
                 Preferences;
  // Sections count from 1, and the same number, padded to 12 digits, ends the GUID: the first
  // share is [Share1] with a GUID ending in 000000000001. The block is added after the arg()
  // calls, so a percent sign in it is left alone.
  for (qsizetype I = 0; I < Shares.size(); ++I)
    Text += QStringLiteral("\n[Share%1]\nShareGUID={5C2E0000-0000-4000-8000-%2}\nEnabled=Yes\n")
                .arg(I + 1)
                .arg(I + 1, 12, 10, QLatin1Char('0')) +
            Shares[I];
  QDir().mkpath(Home.ConfigHome());
  QFile F(Home.ConfigHome() + QStringLiteral("/com.Quenhart.Velkaro4.ini"));
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Text.toUtf8());
}

const QString MainWindowName = QStringLiteral(" - Share Definitions");

// A macro and not a function, because the skip and the ASSERTs must return from the test itself,
// and because Display has to live on in the test's scope. Missing tools skip the test, while a
// display or program that does not start fails it. It expands to several statements, so it cannot
// be the body of an if without braces.
#define START_DISPLAY(Display, Opts)                                                                                   \
  XvfbDisplay Display(Opts);                                                                                           \
  if (const QString Missing_ = XvfbDisplay::ToolsMissing(Opts); !Missing_.isEmpty())                                   \
    VELKARO_E2E_SKIP(Missing_);                                                                                        \
  ASSERT_TRUE(Display.Start()) << qPrintable(Display.Error());                                                         \
  ASSERT_TRUE(Display.StartProgram())

} // namespace

// Both buttons are judged by what they cause outside the window: a file made by the script and a
// packet that arrives at a socket of the test.
TEST(velkaro_Windows_E2E, TheEditorsTestButtonsActOnTheShareShown)
{
  TemporaryHome Home;
  QUdpSocket Receiver;
  // Port 0 lets the system pick a free port, which is then written to the settings as WOLPort, so
  // the bind has to come first. Bound to any address, the socket also gets packets sent to the
  // broadcast address 127.255.255.255.
  ASSERT_TRUE(Receiver.bind(QHostAddress::AnyIPv4, 0));
  // The server is pinged before each; loopback answers.
  const QString Marker = Home.Path() + QStringLiteral("/script-ran");
  WriteSettings(
      Home, QString(),
      {QStringLiteral(
           "MenuTitle=Run It\nShareType=stScript\nURL=127.0.0.1\nUseAutoRunScript=Yes\nAutoRunScript=touch '%1'\n")
           .arg(Marker),
       QStringLiteral("MenuTitle=Wake It\nShareType=stWOL\nURL=127.0.0.1\nWOLMac=00:11:22:33:44:55\n"
                      "WOLBroadcast=127.255.255.255\nWOLPort=%1\n")
           .arg(Receiver.localPort())});
  const XvfbDisplay::Options Opts;
  START_DISPLAY(Screen, Opts);
  // Without a tray the window is shown at start, on the first share.
  const QString Main = Screen.WaitForWindow(MainWindowName);
  ASSERT_FALSE(Main.isEmpty()) << qPrintable(Screen.WindowNames() + u'\n' + Screen.ProgramOutput());
  const QRect Window = Screen.WindowGeometry(Main);

  const auto TestScript = Screen.WaitForText(QStringLiteral("Test Script"), 30000, Window);
  ASSERT_TRUE(TestScript) << qPrintable(Screen.SaveScreen(QStringLiteral("editor-script")));
  Screen.Click(*TestScript);
  QElapsedTimer T;
  T.start();
  // The click returns before the script has run, so the marker file is polled for up to 30
  // seconds.
  while (!QFile::exists(Marker) && T.elapsed() < 30000)
    QThread::msleep(100);
  EXPECT_TRUE(QFile::exists(Marker)) << "\"Test Script\" runs the share's script; "
                                     << qPrintable(Screen.ProgramOutput());

  // Only the left half of the window, where the list of shares is, is searched for the row.
  const auto WakeRow = Screen.WaitForText(QStringLiteral("Wake It"), 30000,
                                          QRect(Window.topLeft(), QSize(Window.width() / 2, Window.height())));
  ASSERT_TRUE(WakeRow);
  Screen.Click(*WakeRow);
  const auto TestWOL = Screen.WaitForText(QStringLiteral("Test WOL"), 30000, Window);
  ASSERT_TRUE(TestWOL) << qPrintable(Screen.SaveScreen(QStringLiteral("editor-wol")));
  Screen.Click(*TestWOL);
  ASSERT_TRUE(Receiver.waitForReadyRead(30000)) << "\"Test WOL\" sends the share's packet";
  QByteArray Packet(int(Receiver.pendingDatagramSize()), '\0');
  Receiver.readDatagram(Packet.data(), Packet.size());
  // A wake packet is 6 bytes of FF and then the MAC address 16 times: 6 + 16 * 6 = 102. The bytes
  // from offset 6 are the first copy of the address.
  ASSERT_EQ(Packet.size(), 102);
  EXPECT_EQ(Packet.mid(6, 6), QByteArray::fromHex("001122334455"));
}

// The parameter says whether a window manager runs on the display: true with one, false without.
class velkaro_Windows_E2E_Manager : public ::testing::TestWithParam<bool>
{
};

TEST_P(velkaro_Windows_E2E_Manager, TheAboutBoxChosenWithReturnStaysOpen)
{
  TemporaryHome Home;
  WriteSettings(Home, QString(),
                {QStringLiteral("MenuTitle=Office\nShareType=stSMB\nURL=127.0.0.1\nRemotePath=office\n")});
  XvfbDisplay::Options Opts;
  Opts.WindowManager = GetParam();
  Opts.Tray = true;
  START_DISPLAY(Screen, Opts);
  // The icon is in the tray once the tray has grown to hold it.
  std::optional<QPoint> Icon;
  QElapsedTimer T;
  T.start();
  while (!(Icon = Screen.TrayCentre()) && T.elapsed() < 30000)
    QThread::msleep(200);
  ASSERT_TRUE(Icon) << qPrintable(Screen.SaveScreen(QStringLiteral("no-tray-icon")));
  // The menu is built after the icon shows.
  QThread::msleep(1000);

  // Three rounds, so that opening the box again after it was closed is covered too.
  for (int Round = 1; Round <= 3; ++Round) {
    SCOPED_TRACE(Round);
    Screen.Click(*Icon);
    QThread::msleep(1000);
    // "Help and About" is two up from the end; "About Velkaro" is its first item.
    Screen.Keys({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Right")});
    QThread::msleep(700);
    Screen.Keys({QStringLiteral("Return")});
    ASSERT_FALSE(Screen.WaitForWindow(QStringLiteral("About Velkaro"), 30000).isEmpty())
        << qPrintable(Screen.SaveScreen(QStringLiteral("about-not-opened")));
    // The release of that Return has long come by now.
    QThread::msleep(1500);
    ASSERT_TRUE(Screen.WindowShown(QStringLiteral("About Velkaro")))
        << "the box closed by itself; " << qPrintable(Screen.SaveScreen(QStringLiteral("about-closed")));
    // A Return of its own closes it.
    Screen.Keys({QStringLiteral("Return")});
    // The clock has been running since the wait for the tray icon; without the restart the 15
    // seconds could be used up before the first look.
    T.restart();
    while (Screen.WindowShown(QStringLiteral("About Velkaro")) && T.elapsed() < 15000)
      QThread::msleep(100);
    EXPECT_FALSE(Screen.WindowShown(QStringLiteral("About Velkaro")));
    QThread::msleep(500);
  }
  // Closing the box must leave the program running, even with no other window asked for here.
  EXPECT_TRUE(Screen.ProgramRunning());
}

TEST_P(velkaro_Windows_E2E_Manager, AConfirmationShowsItsCaptionAboveItsMessage)
{
  TemporaryHome Home;
  WriteSettings(Home, QStringLiteral("ShowConfirmations=Yes\n"),
                {QStringLiteral("MenuTitle=Office\nShareType=stSMB\nURL=127.0.0.1\nRemotePath=office\n"),
                 QStringLiteral("MenuTitle=Backup\nShareType=stSMB\nURL=127.0.0.1\nRemotePath=backup\n")});
  XvfbDisplay::Options Opts;
  Opts.WindowManager = GetParam();
  START_DISPLAY(Screen, Opts);
  const QString Main = Screen.WaitForWindow(MainWindowName);
  ASSERT_FALSE(Main.isEmpty()) << qPrintable(Screen.WindowNames() + u'\n' + Screen.ProgramOutput());
  const QRect Window = Screen.WindowGeometry(Main);
  const QRect Tree(Window.x(), Window.y(), Window.width() / 2, Window.height());
  // A row not selected yet (OCR does not read the selected row's light text); the
  // right click selects it and opens the tree's menu.
  const auto Row = Screen.WaitForText(QStringLiteral("Backup"), 30000, Tree);
  ASSERT_TRUE(Row);
  Screen.Click(*Row, 3);
  const auto Delete = Screen.WaitForText(QStringLiteral("Delete"));
  ASSERT_TRUE(Delete) << qPrintable(Screen.SaveScreen(QStringLiteral("tree-menu")));
  Screen.Click(*Delete);

  const QString Question = Screen.WaitForWindow(QStringLiteral("delete a share-definition"));
  ASSERT_FALSE(Question.isEmpty()) << qPrintable(Screen.SaveScreen(QStringLiteral("no-confirmation")));
  // Read inside the window, below any title bar a manager draws.
  const QRect Body = Screen.WindowGeometry(Question);
  const auto Heading = Screen.WaitForText(QStringLiteral("You're about to delete a share-definition!"), 30000, Body);
  const auto Message = Screen.WaitForText(QStringLiteral("Are you sure you really want to do this?"), 30000, Body);
  // Taken before the checks, so both failure messages point to the same picture.
  const QString Picture = Screen.SaveScreen(QStringLiteral("confirmation"));
  ASSERT_TRUE(Heading) << "the caption is not in the body; " << qPrintable(Picture);
  ASSERT_TRUE(Message) << qPrintable(Picture);
  // Screen coordinates grow downwards, so the smaller y is the higher line.
  EXPECT_LT(Heading->y(), Message->y()) << "the caption heads the message";

  // Escape keeps the share.
  Screen.Keys({QStringLiteral("Escape")});
  QElapsedTimer T;
  T.start();
  while (Screen.WindowShown(QStringLiteral("delete a share-definition")) && T.elapsed() < 15000)
    QThread::msleep(100);
  EXPECT_FALSE(Screen.WindowShown(QStringLiteral("delete a share-definition")));
  // The right click moved the selection to "Backup", so "Office" is now the row whose text OCR can
  // read.
  EXPECT_TRUE(Screen.WaitForText(QStringLiteral("Office"), 30000, Tree));
  EXPECT_TRUE(Screen.ProgramRunning());
}

TEST_P(velkaro_Windows_E2E_Manager, WithoutATrayClosingTheWindowQuitsAfterItsQuestion)
{
  TemporaryHome Home;
  WriteSettings(Home, QStringLiteral("ShowConfirmations=Yes\n"),
                {QStringLiteral("MenuTitle=Office\nShareType=stSMB\nURL=127.0.0.1\nRemotePath=office\n")});
  XvfbDisplay::Options Opts;
  Opts.WindowManager = GetParam();
  START_DISPLAY(Screen, Opts);
  const QString Main = Screen.WaitForWindow(MainWindowName);
  ASSERT_FALSE(Main.isEmpty()) << qPrintable(Screen.WindowNames() + u'\n' + Screen.ProgramOutput());
  const QRect Window = Screen.WindowGeometry(Main);
  // With a manager its close box (Alt+F4 here), without one the window's "Close" button.
  const auto CloseWindow = [&] {
    if (GetParam()) {
      // With --sync xdotool waits until the window is active; otherwise the keys could be sent
      // before it has the focus.
      Screen.XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), Main});
      Screen.Keys({QStringLiteral("alt+F4")});
      return;
    }
    // Only a strip at the bottom is searched, so the same word higher up is not clicked. For a
    // window at y 100 and 500 high, bottom() is 599 and the strip starts at 539.
    const QRect BottomRow(Window.x(), Window.bottom() - 60, Window.width(), 60);
    const auto Close = Screen.WaitForText(QStringLiteral("Close"), 30000, BottomRow);
    // A failure here leaves only the lambda; the wait for the question after each call then ends
    // the test.
    ASSERT_TRUE(Close);
    Screen.Click(*Close);
  };
  const QString Question = QStringLiteral("Are you sure you want to stop Velkaro?");

  // No keeps the program and its window.
  CloseWindow();
  ASSERT_TRUE(Screen.WaitForText(Question))
      << "no quit question; " << qPrintable(Screen.SaveScreen(QStringLiteral("closed-without-tray")));
  Screen.Keys({QStringLiteral("Escape")});
  EXPECT_TRUE(Screen.WaitForTextGone(Question, 30000));
  // Gives a program that wrongly took Escape for a yes the time to end before it is checked.
  QThread::msleep(1000);
  EXPECT_TRUE(Screen.ProgramRunning());
  EXPECT_TRUE(Screen.WindowShown(MainWindowName)) << qPrintable(Screen.SaveScreen(QStringLiteral("answered-no")));

  // OK ends it, as Quit does (No is the question's default button).
  CloseWindow();
  ASSERT_TRUE(Screen.WaitForText(Question));
  const auto OK = Screen.WaitForText(QStringLiteral("OK"));
  ASSERT_TRUE(OK);
  Screen.Click(*OK);
  EXPECT_TRUE(Screen.WaitForProgramEnd(30000)) << qPrintable(Screen.SaveScreen(QStringLiteral("answered-ok")));
  // The exit code is read after the wait for the end, and 0 tells a normal quit from a crash.
  EXPECT_EQ(Screen.ProgramExitCode(), 0);
}

// Bool() yields false and true, so each TEST_P above runs twice. The function turns the value into
// the end of the test's name, such as "/BareDisplay" for false.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, velkaro_Windows_E2E_Manager, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "WindowManager" : "BareDisplay";
                         });
