// scripts/run builds the program alone before it starts it; without a display it starts a
// virtual display and the program on it, says how to look at them, and a stop of the
// script stops both.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"

namespace {

bool Alive(qint64 Pid)
{
  return Pid > 0 && (::kill(pid_t(Pid), 0) == 0 || errno == EPERM);
}

struct Stop
{
  const char* Name;
  bool WholeGroup; // as Ctrl-C in a terminal: every process of the script's group
  int Signal;
};

void PrintTo(const Stop& S, std::ostream* Out)
{
  *Out << S.Name;
}

class run_WithoutDisplay : public ::testing::TestWithParam<Stop>
{
};

INSTANTIATE_TEST_SUITE_P(Stops, run_WithoutDisplay,
                         ::testing::Values(Stop{"SIGTERM", false, SIGTERM}, Stop{"CtrlC", true, SIGINT}),
                         [](const ::testing::TestParamInfo<Stop>& Info) { return std::string(Info.param.Name); });

TEST_P(run_WithoutDisplay, StopsTheProgramAndTheVirtualDisplayItStarted)
{
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
    VELKARO_E2E_SKIP(QStringLiteral("Xvfb is not installed (scripts/setup installs it)"));
  TemporaryHome Home;
  QProcess Run;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.remove(QStringLiteral("DISPLAY"));
  Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  Env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  Env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  Env.insert(QStringLiteral("VELKARO_PROGRAM"), QStringLiteral(VELKARO_BINARY_DIR "/velkaro"));
  Run.setProcessEnvironment(Env);
  Run.setStandardErrorFile(QProcess::nullDevice());
  // A session of its own, as a terminal gives it: a Ctrl-C goes to the whole group.
  Run.setChildProcessModifier([] { ::setsid(); });
  Run.start(QStringLiteral(VELKARO_SOURCE_DIR "/scripts/run"), {});
  ASSERT_TRUE(Run.waitForStarted(5000));

  QString Said;
  const QRegularExpression Started(QStringLiteral("display (:\\d+) \\(Xvfb, process (\\d+)\\)\\n"
                                                  "run: and Velkaro on it \\(process (\\d+)\\)"));
  QRegularExpressionMatch M;
  QElapsedTimer Waiting;
  Waiting.start();
  while (!(M = Started.match(Said)).hasMatch() || !Said.contains(QStringLiteral("stops Velkaro"))) {
    if (Waiting.elapsed() > 20000 || Run.state() == QProcess::NotRunning)
      break;
    Run.waitForReadyRead(100);
    Said += QString::fromUtf8(Run.readAllStandardOutput());
  }
  ASSERT_TRUE(M.hasMatch()) << qPrintable(Said);
  const QString Display = M.captured(1);
  const qint64 Xvfb = M.captured(2).toLongLong(), Program = M.captured(3).toLongLong();
  EXPECT_TRUE(Said.contains(QStringLiteral("DISPLAY=") + Display + QStringLiteral(" import -window root")))
      << qPrintable(Said);
  EXPECT_TRUE(Said.contains(QStringLiteral("kill %1").arg(Run.processId()))) << qPrintable(Said);
  ASSERT_TRUE(Alive(Xvfb));
  ASSERT_TRUE(Alive(Program));
  // A session bus of the script's own: without it the program's desktop calls start one
  // through the display in the script's process group, which a Ctrl-C ends mid-call.
  const QRegularExpressionMatch BusLine =
      QRegularExpression(QStringLiteral("run: Its session bus is process (\\d+)\\.")).match(Said);
  ASSERT_TRUE(BusLine.hasMatch()) << qPrintable(Said);
  const qint64 Bus = BusLine.captured(1).toLongLong();
  ASSERT_TRUE(Alive(Bus));
  // The program is past its start-up: the first start has written its settings file.
  const QString Settings = Home.ConfigHome() + QStringLiteral("/com.Quenhart.Velkaro4.ini");
  for (Waiting.restart(); !QFileInfo::exists(Settings) && Waiting.elapsed() < 20000;)
    Run.waitForFinished(50);
  ASSERT_TRUE(QFileInfo::exists(Settings));
  // Read once the program runs (before its exec the process still has the script's start environment).
  QFile Environ(QStringLiteral("/proc/%1/environ").arg(Program));
  ASSERT_TRUE(Environ.open(QIODevice::ReadOnly));
  EXPECT_TRUE(Environ.readAll().contains("DBUS_SESSION_BUS_ADDRESS=unix:path="));

  const Stop& S = GetParam();
  ::kill(S.WholeGroup ? -pid_t(Run.processId()) : pid_t(Run.processId()), S.Signal);
  // A generous bound: this is about everything stopping, not how fast (other tests load the machine).
  const bool Ended = Run.waitForFinished(30000);
  QString StillRunning;
  if (!Ended) {
    for (const qint64 Pid : {Program, Bus, Xvfb})
      if (Alive(Pid)) {
        StillRunning += Pid == Program ? QStringLiteral(" the program")
                        : Pid == Bus   ? QStringLiteral(" the bus")
                                       : QStringLiteral(" the display");
        ::kill(pid_t(Pid), SIGKILL);
      }
    Run.kill();
    Run.waitForFinished(2000);
  }
  ASSERT_TRUE(Ended) << "the script did not end; still running:" << qPrintable(StillRunning) << "\n"
                     << qPrintable(Said + QString::fromUtf8(Run.readAll()));
  EXPECT_FALSE(Alive(Program)) << "the program still runs";
  EXPECT_FALSE(Alive(Xvfb)) << "the virtual display still runs";
  EXPECT_FALSE(Alive(Bus)) << "the session bus still runs";
  EXPECT_TRUE(QFileInfo::exists(Settings + QStringLiteral(".bak"))) << "the program ended through its shut-down";
}

bool WriteScript(const QString& Path, const QByteArray& Text)
{
  QFile F(Path);
  if (!F.open(QIODevice::WriteOnly) || F.write(Text) != Text.size())
    return false;
  F.close();
  return F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The script's own build step, in a copy of the scripts beside a cmake that records what
// it is asked to build and a program that ends at once.
TEST(run_Build, BuildsTheProgramAloneBeforeItStarts)
{
  TemporaryHome Home;
  const QString Tree = Home.Path() + QStringLiteral("/tree");
  const QString Tools = Home.Path() + QStringLiteral("/tools");
  const QString Calls = Home.Path() + QStringLiteral("/cmake-calls");
  ASSERT_TRUE(QDir().mkpath(Tree + QStringLiteral("/scripts")) && QDir().mkpath(Tree + QStringLiteral("/build")) &&
              QDir().mkpath(Tools));
  for (const char* Name : {"run", "build"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELKARO_SOURCE_DIR "/scripts/") + QLatin1String(Name),
                            Tree + QStringLiteral("/scripts/") + QLatin1String(Name)));
  // Packages are there already; the configured tree has its build file.
  ASSERT_TRUE(WriteScript(Tree + QStringLiteral("/scripts/setup"), "#!/bin/sh\nexit 0\n"));
  ASSERT_TRUE(WriteScript(Tree + QStringLiteral("/build/build.ninja"), ""));
  ASSERT_TRUE(WriteScript(Tools + QStringLiteral("/cmake"), "#!/bin/sh\necho \"$*\" >>'" + Calls.toUtf8() + "'\n"));
  ASSERT_TRUE(WriteScript(Tree + QStringLiteral("/build/velkaro"), "#!/bin/sh\necho started\n"));

  QProcess Run;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.remove(QStringLiteral("VELKARO_PROGRAM"));
  Env.remove(QStringLiteral("VELKARO_TARGETS"));
  Env.insert(QStringLiteral("VELKARO_JOBS"), QStringLiteral("3"));
  Env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99")); // the program is started at once
  Env.insert(QStringLiteral("PATH"), Tools + u':' + Env.value(QStringLiteral("PATH")));
  Run.setProcessEnvironment(Env);
  Run.start(Tree + QStringLiteral("/scripts/run"), {});
  ASSERT_TRUE(Run.waitForFinished(30000));
  EXPECT_EQ(Run.exitCode(), 0) << Run.readAllStandardError().constData();
  EXPECT_EQ(Run.readAllStandardOutput().toStdString(), "started\n");
  QFile Recorded(Calls);
  ASSERT_TRUE(Recorded.open(QIODevice::ReadOnly));
  EXPECT_EQ(Recorded.readAll().toStdString(), "--build build -j 3 --target velkaro\n");
}

} // namespace
