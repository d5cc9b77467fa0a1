// scripts/run without a display: it starts a virtual display and the program on it,
// says how to look at them, and a stop of the script stops both.

#include <QElapsedTimer>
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
  // The program is past its start-up: the first start has written its settings file.
  const QString Settings = Home.ConfigHome() + QStringLiteral("/com.Quenhart.Velkaro4.ini");
  for (Waiting.restart(); !QFileInfo::exists(Settings) && Waiting.elapsed() < 20000;)
    Run.waitForFinished(50);
  ASSERT_TRUE(QFileInfo::exists(Settings));

  const Stop& S = GetParam();
  ::kill(S.WholeGroup ? -pid_t(Run.processId()) : pid_t(Run.processId()), S.Signal);
  // A generous bound: this is about everything stopping, not how fast (other tests load the machine).
  const bool Ended = Run.waitForFinished(30000);
  QString StillRunning;
  if (!Ended) {
    for (const qint64 Pid : {Program, Xvfb})
      if (Alive(Pid)) {
        StillRunning += (Pid == Program ? QStringLiteral(" the program") : QStringLiteral(" the display"));
        ::kill(pid_t(Pid), SIGKILL);
      }
    Run.kill();
    Run.waitForFinished(2000);
  }
  ASSERT_TRUE(Ended) << "the script did not end; still running:" << qPrintable(StillRunning) << "\n"
                     << qPrintable(Said + QString::fromUtf8(Run.readAll()));
  EXPECT_FALSE(Alive(Program)) << "the program still runs";
  EXPECT_FALSE(Alive(Xvfb)) << "the virtual display still runs";
  EXPECT_TRUE(QFileInfo::exists(Settings + QStringLiteral(".bak"))) << "the program ended through its shut-down";
}

} // namespace
