/*
 * Launches tools detached, so they keep running on their own and only the process id comes back.
 * Starter() hands out the built-in starter unless SetProcessStarter has stored another pointer.
 */
#include "platform/ProcessStarter.h"

#include <QProcess>
#include <atomic>

#include "platform/linux/QtProcessSetup.h"

namespace {

class QtProcessStarter : public ProcessStarter
{
public:
  bool Start(const QString& Program, const QStringList& Arguments, const QMap<QString, QString>& Environment,
             qint64* PID) override
  {
    QProcess Proc;
    PrepareToolProcess(Proc, Program, Arguments, Environment);
    Proc.setStandardOutputFile(QProcess::nullDevice());
    qint64 Started = 0;
    if (!Proc.startDetached(&Started))
      return false;
    // PID may be null; it is written only after a successful start, so on failure the caller's
    // variable keeps its old value.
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
