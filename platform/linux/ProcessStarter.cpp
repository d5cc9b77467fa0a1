#include "platform/ProcessStarter.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>

namespace {

class QtProcessStarter : public ProcessStarter
{
public:
  bool Start(const QString& Program, const QStringList& Arguments, const QMap<QString, QString>& Environment,
             qint64* PID) override
  {
    QProcess Proc;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (auto It = Environment.cbegin(); It != Environment.cend(); ++It)
      Env.insert(It.key(), It.value());
    Proc.setProcessEnvironment(Env);
    Proc.setProgram(Program);
    Proc.setArguments(Arguments);
    Proc.setStandardInputFile(QProcess::nullDevice());
    Proc.setStandardOutputFile(QProcess::nullDevice());
    Proc.setStandardErrorFile(QProcess::nullDevice());
    qint64 Started = 0;
    if (!Proc.startDetached(&Started))
      return false;
    if (PID)
      *PID = Started;
    return true;
  }
};

QtProcessStarter TheSystemStarter;
std::atomic<ProcessStarter*> TheStarter{nullptr};

} // namespace

ProcessStarter& Starter()
{
  ProcessStarter* S = TheStarter.load();
  return S ? *S : TheSystemStarter;
}

void SetProcessStarter(ProcessStarter* NewStarter) { TheStarter.store(NewStarter); }
