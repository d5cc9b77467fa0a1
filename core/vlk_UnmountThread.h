#pragma once
// The unmount thread: unmounts one mounted share or closes one SSH session, and hands
// one status text to the GUI thread.

#include <QString>
#include <QThread>

#include "core/vlk_MountThread.h"
#include "core/vlk_networkshares.h"

class TUnmountThread : public QThread
{
public:
  // The thread frees itself when its run has ended. Without CreateSuspended it starts at once.
  explicit TUnmountThread(bool CreateSuspended);
  ~TUnmountThread() override;

  QString StatusText;
  TUnmountUpdateEvent OnShowStatus;
  TNetworkShare Share;

  // Starts the thread and counts it among the running workers.
  void Start();
  void Execute();
  // GUI thread: hands StatusText to OnShowStatus.
  void ShowStatus();

  void UnmountShare(QString& Result);
  void CloseSSHSession(QString& Result);

protected:
  void run() override;

private:
  bool FCounted = false;
};
