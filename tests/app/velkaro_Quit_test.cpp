// The program itself: quitting while mount threads wait for their tools.

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "harness/VelkaroProgram.h"

namespace {

// Kills the fake mount tools that are still waiting, whatever the test's outcome.
struct ToolKiller
{
  QString MarksFile;
  ~ToolKiller()
  {
    QFile F(MarksFile);
    // No file means that no tool noted its pid, so there is nothing to kill.
    if (!F.open(QIODevice::ReadOnly))
      return;
    // The text after the last newline is empty and converts to 0, which the PID > 0 test drops.
    // Passing 0 to kill() would signal the test's whole process group.
    for (const QByteArray& Line : F.readAll().split('\n'))
      if (const int PID = Line.trimmed().toInt(); PID > 0)
        ::kill(PID, SIGKILL);
  }
};

// Counts newlines, so a line still being written does not count yet; a missing file gives 0.
int CountLines(const QString& File)
{
  QFile F(File);
  if (!F.open(QIODevice::ReadOnly))
    return 0;
  return int(F.readAll().count('\n'));
}

TEST(velkaro_Quit, TenMountThreadsInFlightEndWithinTwoSeconds)
{
  ASSERT_TRUE(QFile::exists(VelkaroProgram::Path())) << "the program is built beside the tests";
  TemporaryHome Home;
  const QString Bin = Home.Path() + QStringLiteral("/bin");
  const QString Marks = Home.Path() + QStringLiteral("/started");
  // Declared after Home and so destroyed before it, while the marks file can still be read.
  ToolKiller Killer{Marks};
  ASSERT_TRUE(QDir().mkpath(Bin));
  ASSERT_TRUE(QDir().mkpath(Home.ConfigHome()));

  // The command-line mount tool notes its pid and then hangs, as on a server that never answers.
  QFile Tool(Bin + QStringLiteral("/mount_smbfs"));
  ASSERT_TRUE(Tool.open(QIODevice::WriteOnly));
  // exec replaces the shell with sleep under the same pid, so killing the noted pid ends the sleep
  // itself.
  Tool.write("#!/bin/sh\necho $$ >> \"$VELKARO_TEST_MARKS\"\nexec sleep 30\n");
  // Closed before the program starts, as Linux refuses to execute a file that is open for writing.
  Tool.close();
  Tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QString Settings = QStringLiteral("[Info]\nFormatVersion=4\nShareCount=10\n\n[Preferences]\nQuickUnMountClose=No\n");
  for (int i = 1; i <= 10; ++i)
    Settings += QStringLiteral("\n[Share%1]\nShareGUID={00000000-0000-4000-8000-%2}\nEnabled=Yes\nMenuTitle=Share %1\n"
                               "ShareType=stSMB\nURL=127.0.0.1\nRemotePath=share%1\nMountStyle=Commandline\n"
                               "CustomMountPath=%3/mnt\nUseCustomPath=Yes\nAutoMountOptions_AtStartup=Yes\n"
                               "MountAttempts=1\nUseMountDelay=Yes\nMountDelay=0\n")
                    .arg(i)
                    .arg(i, 12, 10, QLatin1Char('0'))
                    .arg(Home.Path());
  QFile Ini(Home.ConfigHome() + QStringLiteral("/com.Quenhart.Velkaro4.ini"));
  ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
  Ini.write(Settings.toUtf8());
  Ini.close();

  VelkaroProgram Program;
  // The folder comes first in PATH, so the fake tool is found ahead of a real mount_smbfs.
  Program.Environment.insert(QStringLiteral("PATH"), Bin + u':' + qEnvironmentVariable("PATH"));
  Program.Environment.insert(QStringLiteral("VELKARO_TEST_MARKS"), Marks);
  ASSERT_TRUE(Program.Start());
  Program.WaitFor([&] { return CountLines(Marks) >= 10; }, 30000);
  ASSERT_EQ(CountLines(Marks), 10) << "all ten mounts are in flight";

  // The wait allows ten seconds so that a slow end is still measured. The tools sleep for thirty,
  // so an end within two cannot have waited for them.
  const qint64 Took = Program.StopWith(SIGTERM, 10000);
  ASSERT_GE(Took, 0) << "the program did not end";
  EXPECT_LE(Took, 2000);
  EXPECT_TRUE(Program.NormalExit());
  EXPECT_EQ(Program.ExitCode(), 0);
}

} // namespace
