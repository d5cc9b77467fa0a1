// The process scans: the ps lines of the status thread's macOS form, the argument
// lists of its Linux form, and the ps lines the unmount thread checks before it ends
// a session (for a process id that no process can have).

#include "FuzzPorts.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_UnmountThread.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  SealFuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QByteArray Bytes = InputBytes(Data, Size);
  const QString Text = QString::fromUtf8(Bytes);
  for (const TMountedShare& S : StatusThread_macOS::ParseSSHProcessList(Text)) {
    FuzzCheck(!S.User.isEmpty() && !S.Server.isEmpty(), "a session has a user and a server");
    SSHProcessBlock(S);
  }
  SetToolOutputs({Text});
  StatusThread_macOS::ListSSHProcesses();

  for (const QStringList& Arguments : {Text.split(QChar(0)), Text.split(u' ')}) {
    TMountedShare Entry;
    StatusThread_Linux::ParseSSHArguments(Arguments, Entry);
  }

  // Above the kernel's largest process id, so the signal can reach nobody.
  TUnmountThread Unmount(true);
  Unmount.Share.ShareType = stSSH;
  Unmount.Share.Mounted = true;
  Unmount.Share.PID = 2147483647;
  QString Result;
  Unmount.CloseSSHSession(Result);
  return 0;
}
