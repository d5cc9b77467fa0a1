/*
 * Stands in for the program's process runner: both run methods record the call, then look for an
 * answer in a fixed order. A handler comes first, then the unstartable programs, the exact
 * answers, the fragments and finally the default. The test fills these tables beforehand and reads
 * the recorded calls afterwards, all under one mutex.
 */
#include "fakes/FakeProcessRunner.h"

FakeProcessRunner::FakeProcessRunner()
{
  FDefault.Started = true;
  FDefault.ExitCode = 0;
  SetProcessRunner(this);
}

FakeProcessRunner::~FakeProcessRunner()
{
  SetProcessRunner(nullptr);
}

void FakeProcessRunner::When(const QString& Program, const QStringList& Arguments, const QString& Output, int ExitCode)
{
  QMutexLocker L(&FLock);
  Answer A;
  A.Program = Program;
  A.Arguments = Arguments;
  A.Exact = true;
  A.Result.Started = true;
  A.Result.ExitCode = ExitCode;
  A.Result.Output = Output;
  FAnswers << A;
}

// Exact stays false here, which is what keeps this entry out of the first search in
// RunWithEnvironment and lets the second one see it.
void FakeProcessRunner::WhenContains(const QString& Fragment, const QString& Output, int ExitCode)
{
  QMutexLocker L(&FLock);
  Answer A;
  A.Fragment = Fragment;
  A.Result.Started = true;
  A.Result.ExitCode = ExitCode;
  A.Result.Output = Output;
  FAnswers << A;
}

void FakeProcessRunner::NotStartable(const QString& Program)
{
  QMutexLocker L(&FLock);
  FUnstartable << Program;
}

void FakeProcessRunner::SetHandler(std::function<bool(const Call&, ProcessResult&)> Handler)
{
  QMutexLocker L(&FLock);
  FHandler = std::move(Handler);
}

void FakeProcessRunner::SetDefault(const QString& Output, int ExitCode)
{
  QMutexLocker L(&FLock);
  FDefault.Output = Output;
  FDefault.ExitCode = ExitCode;
}

ProcessResult FakeProcessRunner::Run(const QString& Program, const QStringList& Arguments, int TimeoutMS)
{
  // Recorded like any other call, with an empty environment.
  return RunWithEnvironment(Program, Arguments, {}, TimeoutMS);
}

ProcessResult FakeProcessRunner::RunWithEnvironment(const QString& Program, const QStringList& Arguments,
                                                    const QMap<QString, QString>& Environment, int TimeoutMS)
{
  QMutexLocker L(&FLock);
  const Call C{Program, Arguments, Environment, TimeoutMS};
  // Recorded before any answer is chosen, so calls to unstartable programs show up in Calls() too.
  FCalls << C;
  if (FHandler) {
    // Called without the lock: a handler may look at the calls recorded so far.
    const std::function<bool(const Call&, ProcessResult&)> Handler = FHandler;
    // The mutex is not recursive, so a handler that asks for Calls() would deadlock if it were
    // still held. Handler is a copy because SetHandler may replace FHandler meanwhile.
    L.unlock();
    ProcessResult R;
    if (Handler(C, R))
      return R;
    // A handler that returns false declines the call; its R is dropped and the tables below are
    // read under the lock again.
    L.relock();
  }
  if (FUnstartable.contains(Program))
    return ProcessResult{};
  // The first match wins, so a second When for the same program and arguments does not override
  // the earlier one.
  for (const Answer& A : FAnswers)
    if (A.Exact && A.Program == Program && A.Arguments == Arguments)
      return A.Result;
  const QString Line = C.Line();
  for (const Answer& A : FAnswers)
    if (!A.Exact && Line.contains(A.Fragment))
      return A.Result;
  return FDefault;
}

QList<FakeProcessRunner::Call> FakeProcessRunner::Calls() const
{
  QMutexLocker L(&FLock);
  return FCalls;
}

QStringList FakeProcessRunner::CallLines() const
{
  QMutexLocker L(&FLock);
  QStringList Lines;
  for (const Call& C : FCalls)
    Lines << C.Line();
  return Lines;
}

void FakeProcessRunner::ClearCalls()
{
  QMutexLocker L(&FLock);
  FCalls.clear();
}
