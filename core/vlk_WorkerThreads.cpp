#include "core/vlk_WorkerThreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>

#include "platform/AppTerminating.h"

namespace {
std::atomic<int> Running{0};
}

void SynchronizeWithGUI(const std::function<void()>& Call)
{
  QCoreApplication* App = QCoreApplication::instance();
  if (!App || QThread::currentThread() == App->thread()) {
    Call();
    return;
  }
  // A GUI loop that has stopped would never serve the call and the worker would hang.
  if (ApplicationTerminating())
    return;
  QMetaObject::invokeMethod(App, Call, Qt::BlockingQueuedConnection);
}

int RunningWorkerThreads()
{
  return Running.load();
}

bool WaitForWorkerThreads(int TimeoutMS)
{
  const QDeadlineTimer Deadline(TimeoutMS);
  while (Running.load() > 0 && !Deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Finished threads free themselves through deferred deletes, which this loop must run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(10);
  }
  return Running.load() == 0;
}

void WorkerStarting()
{
  ++Running;
}
void WorkerEnded()
{
  --Running;
}
