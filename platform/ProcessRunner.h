#pragma once
// Runs outside programs and captures what they print on standard output.

#include <QMap>
#include <QString>
#include <QStringList>

struct ProcessResult
{
  bool Started = false; // the program could be started
  int ExitCode = -1;    // exit status; -1 when it did not start or was killed
  QString Output;       // standard output only, decoded as UTF-8
  // True only when the program started and ended with exit status 0.
  bool Success() const { return Started && ExitCode == 0; }
};

// A program plus its argument list. No shell is involved unless the program is
// "sh" or "/bin/sh" and the arguments start with "-c". Usable from any thread.
class ProcessRunner
{
public:
  virtual ~ProcessRunner() = default;
  // TimeoutMS < 0 waits until the program ends (or the application terminates).
  virtual ProcessResult Run(const QString& Program, const QStringList& Arguments, int TimeoutMS = -1) = 0;
  // The same with Environment added to (or replacing in) the program's environment; for
  // secrets that a tool reads from its environment instead of its command line.
  virtual ProcessResult RunWithEnvironment(const QString& Program, const QStringList& Arguments,
                                           const QMap<QString, QString>& Environment, int TimeoutMS = -1) = 0;
};

// The runner every unit uses; tests replace it with a fake.
ProcessRunner& Processes();
// Installs Runner (not owned); nullptr restores the system runner.
void SetProcessRunner(ProcessRunner* Runner);

// Convenience: runs Program and returns Success(); Output receives standard output.
bool RunCommand(const QString& Program, const QStringList& Arguments, QString& Output, int TimeoutMS = -1);
