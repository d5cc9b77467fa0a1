#include "platform/ProcessExitWatch.h"

#include <QSocketNotifier>
#include <atomic>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A pidfd becomes readable when its process ends and stays readable, so each
// watch disarms itself at the first report.
class PidfdWatch : public ProcessExitWatch
{
public:
  bool Watch(qint32 PID, Exited Done) override
  {
    const int Fd = int(::syscall(SYS_pidfd_open, pid_t(PID), 0));
    if (Fd < 0)
      return false;
    ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
    auto* Notifier = new QSocketNotifier(Fd, QSocketNotifier::Read);
    QObject::connect(Notifier, &QSocketNotifier::activated, Notifier, [Notifier, Fd, PID, Done = std::move(Done)]() {
      Notifier->setEnabled(false);
      ::close(Fd);
      Notifier->deleteLater();
      if (Done)
        Done(PID);
    });
    return true;
  }
};

PidfdWatch TheSystemWatch;
std::atomic<ProcessExitWatch*> TheWatch{nullptr};

} // namespace

ProcessExitWatch& ProcessWatches()
{
  ProcessExitWatch* W = TheWatch.load();
  return W ? *W : TheSystemWatch;
}

void SetProcessExitWatch(ProcessExitWatch* Watch)
{
  TheWatch.store(Watch);
}
