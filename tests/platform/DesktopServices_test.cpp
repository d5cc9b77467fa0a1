/*
 * Checks how Desktop() opens an item and shows it in a file manager. FakeProcessStarter records
 * program starts instead of running them, and a D-Bus mock on a private session bus plays the file
 * manager. Opening goes straight to xdg-open, while revealing asks the bus first and falls back to
 * xdg-open on the parent folder.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"
#include "harness/PrivateBus.h"
#include "platform/DesktopServices.h"

namespace {

// Runs the event loop for up to 5 seconds, since the fallback start may come only after the bus
// call has failed.
bool WaitForStarts(const FakeProcessStarter& S, int Count)
{
  QDeadlineTimer Deadline(5000);
  while (S.Started().size() < Count && !Deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return S.Started().size() >= Count;
}

} // namespace

TEST(DesktopServices_Open, StartsTheOpenerDetachedWithTheWholePath)
{
  FakeProcessStarter Starter;
  Desktop().OpenItem("/media/user/My Share");
  ASSERT_EQ(Starter.Started().size(), 1);
  EXPECT_EQ(Starter.Started()[0].Program, "/usr/bin/xdg-open");
  // The path has to stay one argument, blank included.
  EXPECT_EQ(Starter.Started()[0].Arguments, QStringList{"/media/user/My Share"});
}

TEST(DesktopServices_Reveal, AsksTheFileManagerToSelectTheItem)
{
  ASSERT_TRUE(PrivateBus::SharedSession().Running()) << qPrintable(PrivateBus::SharedSession().Error());
  DBusMock FileManager(
      PrivateBus::SharedSession(), "org.freedesktop.FileManager1",
      {"org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1"},
      "/org/freedesktop/FileManager1");
  ASSERT_TRUE(FileManager.Running()) << qPrintable(FileManager.Error());
  // The signature is an array of strings (the URIs) and one string (the startup id).
  ASSERT_TRUE(FileManager.AddMethod("", "ShowItems", "ass", "", ""));
  FakeProcessStarter Starter;

  Desktop().RevealItem("/media/user/My Share #1");
  ASSERT_TRUE(FileManager.WaitForCalls("ShowItems", 1));
  const QVariantList Args = FileManager.Calls("ShowItems").at(0);
  ASSERT_EQ(Args.size(), 2);
  // The path travels as a URI: the blank becomes %20 and "#" becomes %23, as a bare "#" would
  // begin a fragment.
  EXPECT_EQ(Args[0].toStringList(), QStringList{"file:///media/user/My%20Share%20%231"});
  EXPECT_EQ(Args[1].toString(), "");
  // Gives a start that is still queued the chance to show up before the list is checked to be
  // empty.
  QCoreApplication::processEvents();
  EXPECT_TRUE(Starter.Started().isEmpty());
}

TEST(DesktopServices_Reveal, WithoutAFileManagerOpensTheHoldingFolder)
{
  ASSERT_TRUE(PrivateBus::SharedSession().Running()) << qPrintable(PrivateBus::SharedSession().Error());
  FakeProcessStarter Starter;
  // This test sets up no file manager mock, so the holding folder is opened: /media/user for
  // /media/user/My Share.
  Desktop().RevealItem("/media/user/My Share");
  ASSERT_TRUE(WaitForStarts(Starter, 1));
  EXPECT_EQ(Starter.Started()[0].Program, "/usr/bin/xdg-open");
  EXPECT_EQ(Starter.Started()[0].Arguments, QStringList{"/media/user"});
}
