#pragma once
// The status thread: polls the open SSH sessions, the mounted network volumes, the
// default gateway and the servers watched for "mount on appear", and reports what it
// found to the main window through a blocking call into the GUI thread.

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include "core/vlk_MountThread.h" // TStatusUpdateEvent
#include "core/vlk_networkshares.h"
#include "platform/AppTerminating.h"

struct MountEntry;
struct GVfsMount;

// One mounted network volume or one SSH process.
struct TMountedShare
{
  QString Server;
  TNetworkShareType ShareType = stUndefined;
  QString Port;       // as written in the mounted-from name; empty = the protocol's default
  QString Path;       // percent-decoded, beginning with "/" (empty when the name ends after the server)
  QString User;       // empty for a guest mount
  QString MountPoint; // empty for SSH processes
  qint32 PID = 0;     // 0 for volumes
  // A GVfs mount holds its whole share (SMB, AFP), export (NFS) or server (FTP, SFTP): a
  // share of a folder below Path is mounted with it.
  bool CoversSubfolders = false;
};
using TMountedShares = QList<TMountedShare>;

// What one pass asks of the system besides the mount table. The system form forwards to
// the network tools and to this build's SSH process list; tests hand in their own.
class TStatusThreadTools
{
public:
  virtual ~TStatusThreadTools() = default;
  virtual bool IsNetworkActive() = 0;
  virtual QString GetDefaultGateway() = 0;
  virtual QString GetMACAddress(const QString& IP, bool SkipPing) = 0;
  virtual bool Ping(const QString& Host, qint32 Count, qint32 Timeout) = 0;
  // The SSH client processes, in the order of the process list.
  virtual TMountedShares ListSSHProcesses() = 0;
};
TStatusThreadTools& SystemStatusThreadTools();

// SSH processes as the ps pipeline of the macOS build finds them.
namespace StatusThread_macOS {
// The shell command text that lists them.
QString SSHProcessCommand();
// Entries from the pipeline's output.
TMountedShares ParseSSHProcessList(const QString& Output);
// Runs the pipeline through the process runner and parses it.
TMountedShares ListSSHProcesses();
} // namespace StatusThread_macOS

// SSH processes read from the kernel's process folders.
namespace StatusThread_Linux {
// Entry of one ssh client's argument list (argv[0] first); false when it is no session:
// not an ssh client, or no user@host destination.
bool ParseSSHArguments(const QStringList& Arguments, TMountedShare& Entry);
// This user's own ssh client processes under ProcRoot, in ascending process id order.
TMountedShares ListSSHProcesses(const QString& ProcRoot = QStringLiteral("/proc"), qint64 UserID = -1);

// The ssh programs a shell would start: "ssh" in every folder of PATH and the usual ones.
QStringList SSHProgramsOnPath();

// The same list followed from pass to pass at the cost of what changed: every process is
// read only on the first pass, after an ssh program was opened (a start of ssh, by a new
// process or by an exec of a known one) and after about a whole round of process ids was
// handed out. Otherwise a pass reads the kernel's last process id (loadavg) and count of
// processes made (stat), then only the processes made since, and checks that each known
// client still runs. Ids are handed out in turn, so a reused id is always among the new
// ones. Without inotify every pass reads every process.
class TSSHClientScan
{
public:
  explicit TSSHClientScan(const QString& ProcRoot = QStringLiteral("/proc"), qint64 UserID = -1,
                          const QStringList& Programs = SSHProgramsOnPath());
  ~TSSHClientScan();
  TSSHClientScan(const TSSHClientScan&) = delete;
  TSSHClientScan& operator=(const TSSHClientScan&) = delete;

  TMountedShares List();
  // Passes that read every process, for the benchmarks and the tests.
  qint64 FullPasses() const { return FFullPasses; }

private:
  struct TWatch;
  bool ProgramsOpened();
  void Watch(const QByteArray& Program);
  qint64 LastProcessID();
  qint64 ForkCount();
  void AddClient(const TMountedShare& Entry);
  void ReadAll();
  bool ReadClient(qint32 PID, TMountedShare& Entry);

  int FRootFd = -1;
  int FNotifyFd = -1;
  int FLoadFd = -1;
  int FStatFd = -1;
  qint64 FMaxPID = 32768; // the kernel's smallest default, when it does not say
  qint64 FForks = -1;
  qint64 FUserID;
  qint64 FLastPID = -1;
  // Passes that still read every process: an ssh program is opened before its exec
  // completes, so the pass after the one that noticed it reads all again.
  int FReadAllPasses = 1;
  qint64 FProcessCount = 0;
  qint64 FFullPasses = 0;
  TMountedShares FClients; // by ascending id
  QList<TWatch> FWatches;
};
} // namespace StatusThread_Linux

// This build's form.
TMountedShares ListSSHProcesses();

// The volume entry and status text block of one mount-table row; false for local file
// systems and automounter maps, which are not shares.
bool MountedShareFromEntry(const MountEntry& Entry, bool RawDumps, TMountedShare& Share, QString& Block);
// The same for one mount of the session's GVfs daemon; false for the kinds that are no
// network shares (trash, cameras, phones, network browsing).
bool MountedShareFromGVfs(const GVfsMount& Mount, bool RawDumps, TMountedShare& Share, QString& Block);
// The status text block of an SSH process.
QString SSHProcessBlock(const TMountedShare& Share);

class TStatusThread final : public QThread
{
  Q_OBJECT
public:
  // Tools: nullptr uses the system's. With CreateSuspended False the thread starts at once.
  explicit TStatusThread(bool CreateSuspended, TStatusThreadTools* Tools = nullptr);
  ~TStatusThread() override;

  // Fields; those listed under Lock are written only with Lock held. A report handler
  // may read them directly, since the thread is blocked while the handler runs.
  QString StatusText;
  TStatusUpdateEvent OnShowStatus;
  qint64 IntervalMS = 5000;
  qint32 StepMS = 500; // logged with each report; the wait itself blocks until a request or its end
  bool ScanMounts = true;
  bool GetNetworkInfo = true;
  TMountedShares MountedShares;
  // When the scan that found MountedShares began (the program's monotonic clock, ms).
  qint64 ScanStartedMS = 0;
  bool ForcedUpdate = false;
  bool RawDumps = false;
  QString WatchedServers;
  QString AnsweringServers;
  bool ServersAnswered = false;
  QString GatewayIP = QStringLiteral("0.0.0.0");
  QString GatewayMAC = QStringLiteral("00:00:00:00:00:00");
  QString PreviousGatewayIP = QStringLiteral("0.0.0.0");
  QString PreviousGatewayMAC = QStringLiteral("00:00:00:00:00:00");
  bool NetworkActive = false;
  mutable QMutex Lock;

  // Called in the GUI thread inside the synchronise call.
  void ShowStatus();
  // The next pass reports even when nothing changed.
  void ClearStatus();

  // GUI-thread writers and readers; each takes Lock.
  void SetIntervalMS(qint64 Value);
  void SetRawDumps(bool Value);
  void SetForcedUpdate(bool Value);
  // ResetGateway also sets GatewayIP and GatewayMAC to their zero texts first.
  void SetGetNetworkInfo(bool Value, bool ResetGateway = false);
  void SetScanMounts(bool Value);
  // Replaces the watched list and clears AnsweringServers.
  void SetWatchedServers(const QString& Servers);
  void SetNetworkActive(bool Value);
  void SetPreviousGateway(const QString& IP, const QString& MAC);
  bool ReadNetworkActive() const;

  // Asks the thread to end and waits at most TimeoutMS for it, serving a pending report
  // call meanwhile (without running the handler) so the thread is never left blocked in
  // it. True when the thread has ended.
  bool StopAndWait(int TimeoutMS);

  // One scan of sessions and volumes into Status and MountedShares (a step of the pass);
  // as a pass asked for (Fresh) or as a timed one.
  void ScanMountedShares(QString& Status, bool Fresh = true);
  // Pings the watched servers; true when one answered (a step of the pass).
  bool PingWatchedServers();

protected:
  void run() override; // the polling loop

private:
  bool Stopping() const;
  void WaitForNextRound();
  // Fresh: the kernel's table is read and the GVfs daemon asked even when neither
  // announced a change.
  TMountedShares ScanInto(QString& Status, bool Raw, bool Fresh);
  QString PingList(const QString& Watched);

  TStatusThreadTools& FTools;
  // Signalled under Lock by the requests that end the wait and by stopping; the wait
  // between passes blocks on it instead of waking in slices.
  QWaitCondition FWakeUp;
  TerminationWake FWakeOnQuit{Lock, FWakeUp};
};
