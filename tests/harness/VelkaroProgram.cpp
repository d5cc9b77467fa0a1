#include "harness/VelkaroProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>

VelkaroProgram::VelkaroProgram()
{
  Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

VelkaroProgram::~VelkaroProgram()
{
  if (Running()) {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

QString VelkaroProgram::Path()
{
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../velkaro");
}

bool VelkaroProgram::Start()
{
  // The test's environment is read now: its temporary home is set by then.
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.remove(QStringLiteral("DISPLAY"));
  Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  for (const QString& Key : Environment.keys())
    Env.insert(Key, Environment.value(Key));
  for (const QString& Key : Unset)
    Env.remove(Key);
  FProcess.setProcessEnvironment(Env);
  FProcess.setStandardOutputFile(QProcess::nullDevice());
  FProcess.setProcessChannelMode(CaptureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
  FProcess.setStandardInputFile(QProcess::nullDevice());
  FProcess.start(Path(), {});
  return FProcess.waitForStarted(5000);
}

bool VelkaroProgram::WaitFor(const std::function<bool()>& Condition, int TimeoutMS)
{
  QElapsedTimer Waiting;
  Waiting.start();
  for (;;) {
    if (Condition())
      return true;
    // The condition is asked once more, as it may have come true between the last look and the
    // time-out or exit.
    if (Waiting.elapsed() >= TimeoutMS || !Running())
      return Condition();
    // This is the pause between polls and also lets QProcess notice an exit, on which Running
    // depends.
    FProcess.waitForFinished(20);
  }
}

qint64 VelkaroProgram::StopWith(int Signal, int TimeoutMS)
{
  if (!Running())
    return -1;
  QElapsedTimer Stopping;
  Stopping.start();
  ::kill(pid_t(FProcess.processId()), Signal);
  const bool Ended = FProcess.waitForFinished(TimeoutMS);
  const qint64 Took = Stopping.elapsed();
  if (!Ended) {
    FProcess.kill();
    FProcess.waitForFinished(5000);
    return -1;
  }
  return Took;
}
