/*
 * Checks where title, message and comment end up on three ways out: a fake notification centre,
 * the program's own form, and a D-Bus call to a mock server on a private bus. The global
 * NotificationSettings chooses between centre and own form and switches the sound, so it is reset
 * around each test. The global notifyForm points to the newest own form and turns null once that
 * form is deleted. Closing a form deletes it later, through the event queue, so tests flush
 * pending deletions before they look.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "fakes/FakeNotificationCenter.h"
#include "fakes/FakeSoundPlayer.h"
#include "harness/PrivateBus.h"
#include "support/qnh_XPNotifications.h"
#include "support/qnh_XPNotifications_macOS.h"

namespace {

// Fresh default settings for each test, and no own form left behind.
class qnh_XPNotifications_Base : public ::testing::Test
{
protected:
  void SetUp() override { NotificationSettings = TNotification_Settings(); }
  void TearDown() override
  {
    NotificationSettings = TNotification_Settings();
    // A form left open would keep its timer running into the next test and still be reachable
    // through notifyForm.
    for (QWidget* W : QApplication::topLevelWidgets())
      if (dynamic_cast<Tqnh_notifyForm*>(W))
        delete W;
  }
  // Deferred deletions wait for control to return to an event loop, which a test body does not do
  // by itself. Sending this event type explicitly carries them out at once.
  void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

using qnh_XPNotifications_System = qnh_XPNotifications_Base;
using qnh_XPNotifications_OwnForm = qnh_XPNotifications_Base;
using qnh_XPNotifications_Bus = qnh_XPNotifications_Base;

QString Repeat(const QString& S, int N)
{
  return S.repeated(N);
}

} // namespace

TEST_F(qnh_XPNotifications_System, DefaultGoesToTheCentreThenBeeps)
{
  // Creating the two fakes is enough to put them in place; nothing hands them to ShowNotification.
  FakeNotificationCenter Center;
  FakeSoundPlayer Player;
  ShowNotification("Share mounted", "NAS", "/media/nas", false);
  ASSERT_EQ(Center.Delivered.size(), 1);
  const SystemNotification& N = Center.Delivered[0];
  // The message becomes the subtitle and the comment the informative text.
  EXPECT_EQ(N.Title, "Share mounted");
  EXPECT_EQ(N.Subtitle, "NAS");
  EXPECT_EQ(N.InformativeText, "/media/nas");
  EXPECT_TRUE(N.IconName.isEmpty());
  EXPECT_TRUE(N.ContentImage.isNull());
  EXPECT_EQ(Player.Played, QStringList{"alert"});
  EXPECT_EQ(notifyForm, nullptr);

  // Sound and delivery are independent: the second notification arrives, but the number of sounds
  // stays at one.
  NotificationSettings.PlaySound = false;
  ShowNotification("t", "m", "c", false);
  EXPECT_EQ(Center.Delivered.size(), 2);
  EXPECT_EQ(Player.Played.size(), 1);
}

TEST_F(qnh_XPNotifications_System, TextsAreCutAt255BytesOnCharacterBoundaries)
{
  FakeNotificationCenter Center;
  FakeSoundPlayer Player;
  const QString Ascii = Repeat("a", 300);
  const QString Accents = Repeat(QString::fromUtf8("\xc3\xa9"), 200);                 // 400 bytes
  // The leading "a" shifts the three-byte characters off the limit. Without it 85 x 3 = 255 would
  // fit exactly; with it 1 + 85 x 3 = 256 is one byte too many, so 84 remain.
  const QString Euro = QString("a") + Repeat(QString::fromUtf8("\xe2\x82\xac"), 100); // 301 bytes
  ShowNotification(Accents, Ascii, Euro, false);
  ASSERT_EQ(Center.Delivered.size(), 1);
  const SystemNotification& N = Center.Delivered[0];
  EXPECT_EQ(N.Title, Accents.left(127)); // 254 bytes: the 128th character would split
  EXPECT_EQ(N.Subtitle, Ascii.left(255));
  EXPECT_EQ(N.InformativeText, Euro.left(1 + 84)); // 1 + 84 x 3 = 253 bytes
  // A character cut in the middle would decode to the replacement character.
  for (const QString& T : {N.Title, N.Subtitle, N.InformativeText})
    EXPECT_FALSE(T.contains(QChar::ReplacementCharacter));
  EXPECT_EQ(CutUTF8("short", 255), "short");
}

TEST_F(qnh_XPNotifications_System, ImagesByKindFileAndControl)
{
  TemporaryHome Home;
  FakeNotificationCenter Center;
  FakeSoundPlayer Player;
  const QString PNG = Home.Path() + "/pic.png";
  QImage Red(8, 8, QImage::Format_RGB32);
  Red.fill(Qt::red);
  ASSERT_TRUE(Red.save(PNG));
  QLabel Control;
  QPixmap Blue(4, 4);
  Blue.fill(Qt::blue);
  Control.setPixmap(Blue);

  ShowNotificationWithIcon("t", "m", "c", mtWarning);
  ShowNotificationWithIcon("t", "m", "c", mtError);
  ShowNotificationWithIcon("t", "m", "c", mtConfirmation);
  ShowNotificationWithIcon("t", "m", "c", mtInformation);
  // A value outside the known kinds must fall back to the information icon.
  ShowNotificationWithIcon("t", "m", "c", TMsgDlgType(42));
  ShowNotificationWithImageFile("t", "m", "c", Home.Path() + "/missing.png");
  ShowNotificationWithImageFile("t", "m", "c", PNG);
  ShowNotificationWithImage("t", "m", "c", &Control);
  ASSERT_EQ(Center.Delivered.size(), 8);
  const QStringList Names{"dialog-warning", "dialog-error", "dialog-question", "dialog-information",
                          "dialog-information"};
  // Deliveries are matched by their order: the first five are the calls by kind, then come the
  // missing file, the real file and the control.
  for (int I = 0; I < 5; ++I)
    EXPECT_EQ(Center.Delivered[I].IconName, Names[I]);
  // A file that cannot be loaded costs the picture, not the notification.
  EXPECT_TRUE(Center.Delivered[5].ContentImage.isNull());
  EXPECT_EQ(Center.Delivered[6].ContentImage.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(Center.Delivered[7].ContentImage.pixelColor(1, 1), QColor(Qt::blue));
}

TEST_F(qnh_XPNotifications_OwnForm, PlacedAtTheRightEdgeAboveTheBottomMargin)
{
  FakeNotificationCenter Center;
  FakeSoundPlayer Player;
  NotificationSettings.UseOwnForm = true;
  // 400 characters, beyond the 255 bytes at which texts for the centre are cut. The own form must
  // show them whole.
  const QString Long = Repeat("word ", 80);
  ShowNotification("Mount attempt Failed", Long, "Mount attempt(s) failed", false);
  EXPECT_TRUE(Center.Delivered.isEmpty());
  EXPECT_EQ(Player.Played, QStringList{"alert"});
  ASSERT_NE(notifyForm, nullptr);
  Tqnh_notifyForm* F = notifyForm;
  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_TRUE(F->isVisible());
  EXPECT_EQ(F->width(), 320);
  EXPECT_GE(F->height(), 50);
  // QRect's right() and bottom() name the last pixel inside, so one is added to get the edge. The
  // form ends 16 pixels from the right of the screen and 96 from the bottom.
  EXPECT_EQ(F->frameGeometry().right() + 1, Screen.width() - 16);
  EXPECT_EQ(F->geometry().bottom() + 1, Screen.height() - 96);
  EXPECT_TRUE(F->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(F->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(F->lblMessage->text(), Long); // whole, wrapped
  EXPECT_TRUE(F->lblMessage->wordWrap());
  EXPECT_TRUE(F->imgIcon->isHidden());
  EXPECT_TRUE(F->CloseTimer->isActive());
  // The default display time of five seconds, in milliseconds.
  EXPECT_EQ(F->CloseTimer->interval(), 5000);

  // A click anywhere on it closes it.
  QTest::mouseClick(F->lblComment, Qt::LeftButton);
  // From here on F points to a deleted form, so the checks go through notifyForm.
  FlushDeletes();
  EXPECT_EQ(notifyForm, nullptr);

  // Closed from outside (a frame's close box): released too, and the program goes on.
  ShowNotification("t", "m", "c", false);
  ASSERT_NE(notifyForm, nullptr);
  // Qt ends the program when the last window with this attribute closes, and a notification may
  // well be the one window open.
  EXPECT_FALSE(notifyForm->testAttribute(Qt::WA_QuitOnClose));
  notifyForm->close();
  FlushDeletes();
  EXPECT_EQ(notifyForm, nullptr);
}

TEST_F(qnh_XPNotifications_OwnForm, TopPositionBorderIconAndTimer)
{
  FakeSoundPlayer Player;
  NotificationSettings.UseOwnForm = true;
  NotificationSettings.Position = npTop;
  NotificationSettings.FormBorderStyle = bsSingle;
  NotificationSettings.PlaySound = false;
  NotificationSettings.DisplaySeconds = 1;
  ShowNotificationWithIcon("Title", "Message", "Comment", mtWarning);
  ASSERT_NE(notifyForm, nullptr);
  // A QPointer turns null when its form is deleted, which the last checks rely on; a plain pointer
  // would be left dangling.
  QPointer<Tqnh_notifyForm> First = notifyForm;
  EXPECT_EQ(First->frameGeometry().top(), 16);
  EXPECT_FALSE(First->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(First->imgIcon->isHidden());
  EXPECT_FALSE(First->imgIcon->pixmap().isNull());
  EXPECT_TRUE(Player.Played.isEmpty());

  // A second one within the display time lands at the same place and is the newer form.
  ShowNotificationWithIcon("Title", "Message", "Comment", mtWarning);
  QPointer<Tqnh_notifyForm> Second = notifyForm;
  // The newer form takes over notifyForm but does not close the earlier one.
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Second, First);
  EXPECT_EQ(Second->geometry(), First->geometry());
  EXPECT_EQ(First->CloseTimer->interval(), 1000);

  // Each closes on its own timer.
  QTest::qWait(1300);
  FlushDeletes();
  EXPECT_EQ(First, nullptr);
  EXPECT_EQ(Second, nullptr);
}

TEST_F(qnh_XPNotifications_Bus, NotifyCallCarriesTitleAndEscapedBody)
{
  ASSERT_TRUE(PrivateBus::SharedSession().Running()) << qPrintable(PrivateBus::SharedSession().Error());
  // The mock takes the well-known name of the desktop's notification service on the private bus,
  // so calls meant for the desktop arrive here.
  DBusMock Server(PrivateBus::SharedSession(), "org.freedesktop.Notifications", {"--template", "notification_daemon"},
                  "/org/freedesktop/Notifications");
  ASSERT_TRUE(Server.Running()) << qPrintable(Server.Error());
  NotificationSettings.PlaySound = false;
  TemporaryHome Home;
  QImage Picture(6, 4, QImage::Format_RGB32);
  Picture.fill(Qt::green);
  ASSERT_TRUE(Picture.save(Home.Path() + "/p.png"));

  ShowNotification("Share <mounted> & ready", "Tom & Jerry's <b>share</b>", "/media/a&b", false);
  ShowNotificationWithIcon("Offline", "nas", "", mtWarning);
  ShowNotificationWithImageFile("Picture", "", "", Home.Path() + "/p.png");
  // The server records calls in its own time, so the list is read after all three have arrived.
  ASSERT_TRUE(Server.WaitForCalls("Notify", 3));
  const QList<QVariantList> Calls = Server.Calls("Notify");
  // Arguments of Notify in order: program name, replaced id, icon, summary, body, actions, hints,
  // time-out. A time-out of -1 leaves the duration to the server.
  ASSERT_EQ(Calls[0].size(), 8);
  EXPECT_EQ(Calls[0][2].toString(), "");
  EXPECT_EQ(Calls[0][3].toString(), "Share <mounted> & ready");
  // The body may hold markup, so its special characters are escaped, while the summary is plain
  // text and stays as it is. The comment follows the message after a line break.
  EXPECT_EQ(Calls[0][4].toString(), "Tom &amp; Jerry's &lt;b&gt;share&lt;/b&gt;\n/media/a&amp;b");
  EXPECT_EQ(Calls[0][6].toMap().value("suppress-sound").toBool(), true);
  EXPECT_EQ(Calls[0][7].toInt(), -1);
  EXPECT_EQ(Calls[1][2].toString(), "dialog-warning");
  EXPECT_EQ(Calls[1][3].toString(), "Offline");
  // An empty comment must not leave a line break at the end.
  EXPECT_EQ(Calls[1][4].toString(), "nas");
  // image-data: width, height, row stride, alpha, bits per sample, channels, RGBA bytes.
  const QVariantList Image = Calls[2][6].toMap().value("image-data").toList();
  ASSERT_EQ(Image.size(), 7);
  EXPECT_EQ(Image[0].toInt(), 6);
  EXPECT_EQ(Image[1].toInt(), 4);
  // Four channels even though the picture was saved without transparency; the alpha byte is filled
  // in.
  EXPECT_EQ(Image[5].toInt(), 4);
  const QByteArray Bytes = Image[6].toByteArray();
  // Row stride times the four rows. The stride is taken from the message, since rows may be longer
  // than their pixels need.
  ASSERT_EQ(Bytes.size(), Image[2].toInt() * 4);
  // A green pixel with full alpha. The length is given because the zero byte at the start would
  // otherwise end the text.
  EXPECT_EQ(Bytes.left(4), QByteArray("\x00\xff\x00\xff", 4));
}

// No mock is started here, so the calls go to a name that nobody on the bus owns.
TEST_F(qnh_XPNotifications_Bus, MissingServerDoesNotHoldUpTheCaller)
{
  ASSERT_TRUE(PrivateBus::SharedSession().Running()) << qPrintable(PrivateBus::SharedSession().Error());
  NotificationSettings.PlaySound = false;
  QElapsedTimer T;
  T.start();
  for (int I = 0; I < 3; ++I)
    ShowNotification("t", "m", "c", false);
  EXPECT_LT(T.elapsed(), 2000); // far below the bus's 25-second reply time-out
}
