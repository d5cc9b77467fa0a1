#pragma once
// Tells when a process has ended. The report runs on the event loop of the thread
// that asked for the watch.

#include <QtGlobal>
#include <functional>

class ProcessExitWatch
{
public:
  using Exited = std::function<void(qint32 PID)>;
  virtual ~ProcessExitWatch() = default;
  // Starts a watch of PID; Done runs once when the process has ended (at once when it
  // has ended but was not collected yet). False when the process cannot be watched:
  // it is gone, or the kernel refuses.
  virtual bool Watch(qint32 PID, Exited Done) = 0;
};

ProcessExitWatch& ProcessWatches();
// Installs Watch (not owned); nullptr restores the system's.
void SetProcessExitWatch(ProcessExitWatch* Watch);
