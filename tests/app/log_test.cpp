/*
 * Checks how the log window turns a logged text into lines, and how it keeps its stored lines and
 * the visible text box in step. The fixture gives each test a fixed clock and a window of its own.
 * One test logs the same text into a hidden and a shown window and expects equal lines; another
 * takes one window through several limits, so its steps build on each other; the last logs through
 * the free function.
 */
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "app/log/log.h"
#include "fakes/FakeClock.h"

namespace {

const QString Bar = QStringLiteral("\u2502");

struct log_AddToLog : ::testing::Test
{
  FakeClock Time{QDateTime(QDate(2026, 3, 17), QTime(14, 3, 7))};
  TLogWindow Log;
};

} // namespace

TEST_F(log_AddToLog, EntryForm)
{
  struct Case
  {
    QString Text;
    bool Blank;
    QStringList Lines;
  };
  // The eight characters of the time and one blank make the nine blanks of a continuation line, so
  // the bars line up. A newline at the end still opens a line, a lone carriage return does not.
  const Case Cases[] = {
    {"A\nB", false, {"14:03:07 " + Bar + " A", "         " + Bar + " B"}},
    {"", false, {"14:03:07 " + Bar + " "}},
    {"ends\n", false, {"14:03:07 " + Bar + " ends", "         " + Bar + " "}},
    {"cr\rkept", false, {"14:03:07 " + Bar + " cr\rkept"}},
    {"head", true, {"", "14:03:07 " + Bar + " head"}},
  };
  for (const Case& C : Cases) {
    // Logged while hidden, then shown; and logged while shown.
    TLogWindow Hidden, Shown;
    Shown.show();
    Hidden.AddToLog(C.Text, C.Blank);
    Shown.AddToLog(C.Text, C.Blank);
    Hidden.show();
    for (TLogWindow* W : {&Hidden, &Shown}) {
      EXPECT_EQ(W->Lines(), C.Lines) << qPrintable(C.Text);
      EXPECT_EQ(W->LogText->document()->blockCount(), C.Lines.size());
    }
  }
  EXPECT_EQ(TLogWindow::FormatEntry("01:02:03", "x\ny", true), "\n01:02:03 " + Bar + " x\n         " + Bar + " y");
  // The time is the 24-hour local clock.
  Time.Advance(10 * 3600 * 1000);
  // Ten hours after 14:03:07 is past midnight, so the hour wraps to 00.
  Log.AddToLog("late", false);
  EXPECT_TRUE(Log.Lines().last().startsWith("00:03:07 "));
}

TEST_F(log_AddToLog, LineLimit)
{
  Log.show();
  EXPECT_TRUE(Log.cbLogLen_lines->isChecked());
  EXPECT_EQ(Log.seLogLen_lines->value(), 1000);
  EXPECT_EQ(Log.seLogLen_lines->maximum(), 32768);

  Log.seLogLen_lines->setValue(3);
  for (int i = 0; i < 3; ++i)
    Log.AddToLog(QString::number(i), false);
  Log.AddToLog("x\ny\nz", false);
  ASSERT_EQ(Log.Lines().size(), 3);
  EXPECT_TRUE(Log.Lines()[0].endsWith(" x"));
  EXPECT_TRUE(Log.Lines()[2].endsWith(" z"));
  EXPECT_EQ(Log.LogText->toPlainText().split('\n'), Log.Lines());

  // A partly trimmed entry leaves its continuation lines at the top.
  Log.AddToLog("w", false);
  EXPECT_EQ(Log.Lines()[0], "         " + Bar + " y");
  EXPECT_EQ(Log.Lines()[1], "         " + Bar + " z");
  EXPECT_EQ(Log.LogText->toPlainText().split('\n'), Log.Lines());
  // Before this the lines are y, z, w; the blank line and b push out y and z.
  Log.AddToLog("b", true);
  EXPECT_EQ(Log.Lines()[1], "");

  // No trimming when the box is off, or when the limit is 0.
  Log.cbLogLen_lines->setChecked(false);
  for (int i = 0; i < 5; ++i)
    Log.AddToLog("more", false);
  // Three lines were left and five came.
  EXPECT_EQ(Log.Lines().size(), 8);
  EXPECT_EQ(Log.LogText->document()->blockCount(), 8);
  Log.cbLogLen_lines->setChecked(true);
  Log.seLogLen_lines->setValue(0);
  Log.AddToLog("zero", false);
  EXPECT_EQ(Log.Lines().size(), 9);
  // Trimmed while hidden: the memo follows when the window is shown again.
  Log.hide();
  Log.seLogLen_lines->setValue(2);
  Log.AddToLog("hidden", false);
  EXPECT_EQ(Log.Lines().size(), 2);
  Log.show();
  EXPECT_EQ(Log.LogText->toPlainText().split('\n'), Log.Lines());
  // An emptied box counts as 0, which means no limit.
  Log.seLogLen_lines->clear();
  EXPECT_EQ(Log.LineLimit(), 0);
}

TEST_F(log_AddToLog, IsTheProgramLog)
{
  AddToLog("through the sink", false);
  ASSERT_FALSE(Log.Lines().isEmpty());
  EXPECT_TRUE(Log.Lines().last().endsWith("through the sink"));
}
