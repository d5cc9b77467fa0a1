#pragma once
// The built program, started as a user would start it: on the temporary home of a
// test (HOME and XDG folders from the test's environment), offscreen, and ended by a
// signal like the system ends it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

class VelkaroProgram
{
public:
  VelkaroProgram();
  // Kills the program when a test left it running.
  ~VelkaroProgram();

  // The executable beside the test binaries.
  static QString Path();

  // Variables added to the test's own environment, and those taken out of it; set them before Start.
  QProcessEnvironment Environment;
  QStringList Unset;
  // Keeps what the program writes to its error output (else it goes to the test's own).
  bool CaptureErrors = false;

  bool Start();
  bool Running() const { return FProcess.state() != QProcess::NotRunning; }
  qint64 Pid() const { return FProcess.processId(); }
  // Polls Condition every 20 ms for at most TimeoutMS while the program runs.
  bool WaitFor(const std::function<bool()>& Condition, int TimeoutMS);
  // Sends Signal and waits at most TimeoutMS for the end: the milliseconds it took,
  // or -1 when the program did not end (it is killed then).
  qint64 StopWith(int Signal, int TimeoutMS);
  // Waits at most TimeoutMS for the program to end on its own.
  bool WaitForEnd(int TimeoutMS) { return !Running() || FProcess.waitForFinished(TimeoutMS); }
  QByteArray ErrorOutput() { return FProcess.readAllStandardError(); }
  int ExitCode() const { return FProcess.exitCode(); }
  bool NormalExit() const { return FProcess.exitStatus() == QProcess::NormalExit; }

private:
  QProcess FProcess;
};
