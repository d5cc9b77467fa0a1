#pragma once
// A process runner that answers from a table and records every call.

#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <functional>

#include "platform/ProcessRunner.h"

class FakeProcessRunner : public ProcessRunner
{
public:
  struct Call
  {
    QString Program;
    QStringList Arguments;
    QMap<QString, QString> Environment; // only for RunWithEnvironment
    int TimeoutMS = -1;
    // Program and arguments as one line, separated by blanks.
    QString Line() const { return (QStringList{Program} + Arguments).join(u' '); }
  };

  // Installs itself as the program's runner; the destructor restores the system one.
  FakeProcessRunner();
  ~FakeProcessRunner() override;

  // The answer for a call whose program and arguments equal these exactly.
  void When(const QString& Program, const QStringList& Arguments, const QString& Output, int ExitCode = 0);
  // The answer for any call whose joined line contains Fragment (checked after exact answers, in order added).
  void WhenContains(const QString& Fragment, const QString& Output, int ExitCode = 0);
  // A program that cannot be started.
  void NotStartable(const QString& Program);
  // Fully custom answers, tried first.
  void SetHandler(std::function<bool(const Call&, ProcessResult&)> Handler);
  // The answer when nothing matches (default: started, exit 0, no output).
  void SetDefault(const QString& Output, int ExitCode);

  ProcessResult Run(const QString& Program, const QStringList& Arguments, int TimeoutMS) override;
  ProcessResult RunWithEnvironment(const QString& Program, const QStringList& Arguments,
                                   const QMap<QString, QString>& Environment, int TimeoutMS) override;

  QList<Call> Calls() const;
  QStringList CallLines() const;
  void ClearCalls();

private:
  struct Answer
  {
    QString Program;
    QStringList Arguments;
    QString Fragment;
    bool Exact = false;
    ProcessResult Result;
  };
  mutable QMutex FLock;
  QList<Answer> FAnswers;
  QStringList FUnstartable;
  ProcessResult FDefault;
  std::function<bool(const Call&, ProcessResult&)> FHandler;
  QList<Call> FCalls;
};
