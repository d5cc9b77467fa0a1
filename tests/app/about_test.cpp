#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/about/about.h"
#include "fakes/FakeDesktopServices.h"
#include "support/qnh_VersionInfo.h"

// Googletest finds this overload through QString's own namespace, so a failed comparison prints
// quoted text.
inline void PrintTo(const QString& S, std::ostream* Out)
{
  *Out << '"' << S.toStdString() << '"';
}

TEST(about_AboutBox, LabelsAndCopiedVersionInfo)
{
  TfmAbout Box;
  QString Version, OS;
  AppVersionText(Version, true);
  OSDescriptionText(OS, true, true, true, true, false);
  EXPECT_EQ(Box.windowTitle(), "About Velkaro v4");
  EXPECT_EQ(Box.lblAppName->text(), "Velkaro");
  EXPECT_EQ(Box.lblAppNameV2->text(), "v4");
  EXPECT_EQ(Box.lblVersion->text(), Version);
  EXPECT_EQ(Box.lblOS->text(), OS);
  EXPECT_EQ(Box.btnClose->text(), "  Close  ");
  EXPECT_TRUE(Box.windowFlags() & Qt::WindowStaysOnTopHint);
  const QString Year = QString::number(QDate::currentDate().year());
  EXPECT_TRUE(Box.lblCopyright->text().contains(" - " + Year + " ")) << qPrintable(Box.lblCopyright->text());

  // The menu bar copies without the box ever being shown.
  QGuiApplication::clipboard()->clear();
  fmAbout->btnCopyVersionInfoClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Version: " + Version + "\nOS: " + OS);
}

TEST(about_AboutBox, KeysCopyAndClose)
{
  TfmAbout Box;
  Box.open();
  ASSERT_TRUE(Box.isVisible());
  QGuiApplication::clipboard()->clear();
  QTest::keyRelease(&Box, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), Box.VersionInfo());
  EXPECT_TRUE(Box.isVisible());
  // A plain C and a press of Return do nothing; the release of Return closes.
  QGuiApplication::clipboard()->clear();
  QTest::keyRelease(&Box, Qt::Key_C);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  QTest::keyPress(&Box, Qt::Key_Return);
  EXPECT_TRUE(Box.isVisible());
  QTest::keyRelease(&Box, Qt::Key_Return);
  EXPECT_FALSE(Box.isVisible());
  Box.open();
  QTest::keyClick(&Box, Qt::Key_Escape);
  EXPECT_FALSE(Box.isVisible());
  Box.open();
  Box.btnClose->click();
  EXPECT_FALSE(Box.isVisible());
}

TEST(about_AboutBox, AKeyThatWentDownBeforeTheBoxOpenedClosesNothing)
{
  // The Return that chose the menu item is released over the box; so is a held Escape.
  // A key pressed before the box was shown the last time counts no more either.
  TfmAbout Box;
  for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QTest::keyPress(&Box, Key);
    Box.open();
    ASSERT_TRUE(Box.isVisible());
    QTest::keyRelease(&Box, Key);
    EXPECT_TRUE(Box.isVisible()) << Key;
    QTest::keyRelease(&Box, Key, Qt::NoModifier);
    EXPECT_TRUE(Box.isVisible()) << Key;
    QTest::keyClick(&Box, Key);
    EXPECT_FALSE(Box.isVisible()) << Key;
  }
}

TEST(about_AboutBox, LinksOpenTheirPagesThroughTheDesktop)
{
  FakeDesktopServices Desktop;
  TfmAbout Box;
  Box.linkSSHPassClick();
  Box.linkQuenhartClick();
  Box.linkTollanClick();
  Box.linkCoffeeClick();
  // The macros must stay string literals: the compiler joins them to "open " by placing them side
  // by side.
  EXPECT_EQ(Desktop.Calls, (QStringList{"open " VELKARO_SSHPASS_URL, "open " VELKARO_MAKER_URL,
                                        "open " VELKARO_TOOL_URL, "open " VELKARO_DONATE_URL}));
  // A click on the link label itself opens it too.
  Desktop.Calls.clear();
  // Emits the label's signal directly, so this checks the connection, not only the handler called
  // above.
  emit Box.linkSSHPass->linkActivated(QStringLiteral("#"));
  EXPECT_EQ(Desktop.Calls, QStringList{"open " VELKARO_SSHPASS_URL});
}
