#include "core/vlk_UnmountThread.h"

#include <cerrno>
#include <csignal>

#include "core/vlk_WorkerThreads.h"
#include "platform/ProcessRunner.h"
#include "platform/VolumeUnmount.h"

TUnmountThread::TUnmountThread(bool CreateSuspended)
{
  setStackSize(4194304);
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  if (!CreateSuspended)
    Start();
}

TUnmountThread::~TUnmountThread()
{
  if (isRunning())
    wait();
  if (FCounted)
    WorkerEnded();
}

void TUnmountThread::Start()
{
  FCounted = true;
  WorkerStarting();
  start();
}

void TUnmountThread::run()
{
  // Covers a thread launched through QThread::start() directly. The flag keeps a worker from being
  // counted twice, and the destructor takes a count back only if one was made.
  if (!FCounted) {
    FCounted = true;
    WorkerStarting();
  }
  Execute();
}

void TUnmountThread::Execute()
{
  switch (Share.ShareType) {
  case stSSH:
    CloseSSHSession(StatusText);
    break;
  case stSMB:
  case stAFP:
  case stNFS:
  case stWebDav:
  case stFTP:
  case stSSHFS:
    UnmountShare(StatusText);
    break;
  default:
    StatusText = QStringLiteral("ERROR: Unsupported Network Share Type");
    break;
  }
  StatusText = QStringLiteral("Unmount/Close Networkshare feedback: ") + StatusText;
  // Blocks until the handler has returned, so the worker does not touch StatusText while the GUI
  // thread reads it.
  SynchronizeWithGUI([this] { ShowStatus(); });
}

void TUnmountThread::ShowStatus()
{
  if (OnShowStatus)
    OnShowStatus(StatusText);
}

void TUnmountThread::UnmountShare(QString& Result)
{
  if (!Share.Mounted) {
    Result = QStringLiteral("Unmount Error: Unable to unmount share (share is not mounted)");
    return;
  }
  const QString& Path = Share.MountedPath;
  const int Error = Unmounter().Unmount(Path);
  if (Error == 0) {
    Result = QStringLiteral("Request OK");
    return;
  }
  switch (Error) {
  case EPERM:
    Result = QStringLiteral("ERROR: Unmount Operation not permitted on \"") + Path + u'"';
    break;
  case ENOENT:
    Result = QStringLiteral("ERROR: No such file or directory (") + Path + u')';
    break;
  case ENOMEM:
    Result = QStringLiteral("ERROR: Out of memory");
    break;
  case EFAULT:
    Result = QStringLiteral("ERROR: Bad address");
    break;
  case EBUSY:
    Result = QStringLiteral("ERROR: Device or resource busy (") + Path + u')';
    break;
  case EINVAL:
    Result = QStringLiteral("ERROR: Invalid argument");
    break;
  case ENAMETOOLONG:
    Result = QStringLiteral("ERROR: File name too long (") + Path + u')';
    break;
  default:
    Result = QStringLiteral("ERROR: Unknow error while attempting unmounting \"") + Path + u'"';
    break;
  }
  if (Share.AllowForcedUnMount && !Path.trimmed().isEmpty()) {
    if (!Unmounter().ForceUnmount(Path))
      Processes().Run(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), Unmounter().ForcedUnmountCommand(ShellQuoted(Path))});
    Result += QStringLiteral("\n  Regular unmount failed - requesting forced unmount");
  }
}

void TUnmountThread::CloseSSHSession(QString& Result)
{
  // Result is set in advance to the failure the next check may find, so each early return leaves
  // the fitting text behind.
  Result = QStringLiteral("Close SSH Session Error: SSH session is not active/open");
  if (!Share.Mounted)
    return;
  Result = QStringLiteral("Close SSH Session Error: Invalid SSH session Process ID (0 or 1)");
  // kill() takes 0 and negative numbers as process groups, and 1 is the system's first process.
  if (Share.PID < 2)
    return;
  Result = QStringLiteral("Close SSH Session Error: Incorrect SSH session Process ID (not matching an SSH process)");
  const QString PID = QString::number(Share.PID);
  const ProcessResult List =
      Processes().Run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ps -ax | grep ") + PID +
                                                                       QStringLiteral(" | grep -v \"grep\"")});
  for (const QString& Line : List.Output.split(u'\n')) {
    const QString Trimmed = Line.trimmed();
    // grep finds the digits anywhere in a row: for PID 412 it also passes 1412 or an argument
    // containing 412, so only a row whose first column equals the PID counts.
    if (Trimmed.section(u' ', 0, 0, QString::SectionSkipEmpty) != PID)
      continue;
    if (Line.contains(QLatin1String("ssh"))) {
      Result = QStringLiteral("Close SSH session: SSH process killed (PID ") + PID + u')';
      ::kill(pid_t(Share.PID), SIGHUP);
      return;
    }
  }
}
