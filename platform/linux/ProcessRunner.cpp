/*
 * Runs a command-line tool to its end and returns its output and exit code, giving up on a
 * time-out or when the application quits. RunCommand goes through Processes(), so a runner set
 * with SetProcessRunner serves those calls as well.
 */
#include "platform/ProcessRunner.h"

#include <QProcess>
#include <atomic>

#include "platform/AppTerminating.h"
#include "platform/linux/QtProcessSetup.h"

namespace {

class QtProcessRunner : public ProcessRunner
{
public:
  ProcessResult Run(const QString& Program, const QStringList& Arguments, int TimeoutMS) override
  {
    return RunWithEnvironment(Program, Arguments, {}, TimeoutMS);
  }

  ProcessResult RunWithEnvironment(const QString& Program, const QStringList& Arguments,
                                   const QMap<QString, QString>& Environment, int TimeoutMS) override
  {
    ProcessResult Result;
    QProcess Proc;
    PrepareToolProcess(Proc, Program, Arguments, Environment);
    Proc.start(QIODevice::ReadOnly);
    // Waits for the start without a limit; on failure the result goes back with Started not set
    // here.
    if (!Proc.waitForStarted(-1))
      return Result;
    Result.Started = true;
    // Wait in short slices so that a quitting application is never held up by a tool.
    const int Slice = 100;
    int Waited = 0;
    QByteArray Out;
    for (;;) {
      if (Proc.waitForFinished(Slice))
        break;
      Out += Proc.readAllStandardOutput();
      // Counts whole slices, so a TimeoutMS of 250 ends after the third one, at about 300 ms. A
      // negative value means no limit.
      Waited += Slice;
      if (ApplicationTerminating() || (TimeoutMS >= 0 && Waited >= TimeoutMS)) {
        Proc.kill();
        Proc.waitForFinished(1000);
        // The bytes are decoded in one go, since a UTF-8 character may be split between two reads.
        // ExitCode is not set for a killed tool.
        Result.Output = QString::fromUtf8(Out + Proc.readAllStandardOutput());
        return Result;
      }
    }
    Out += Proc.readAllStandardOutput();
    Result.Output = QString::fromUtf8(Out);
    if (Proc.exitStatus() == QProcess::NormalExit)
      Result.ExitCode = Proc.exitCode();
    return Result;
  }
};

QtProcessRunner TheSystemRunner;
std::atomic<ProcessRunner*> TheRunner{nullptr};

} // namespace

ProcessRunner& Processes()
{
  ProcessRunner* Runner = TheRunner.load();
  return Runner ? *Runner : TheSystemRunner;
}

void SetProcessRunner(ProcessRunner* Runner)
{
  TheRunner.store(Runner);
}

// Output is overwritten even when the command fails, with whatever the tool had printed until
// then.
bool RunCommand(const QString& Program, const QStringList& Arguments, QString& Output, int TimeoutMS)
{
  ProcessResult Result = Processes().Run(Program, Arguments, TimeoutMS);
  Output = Result.Output;
  return Result.Success();
}
