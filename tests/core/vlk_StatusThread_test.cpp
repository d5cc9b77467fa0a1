#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

#include "TestEnvironment.h"
#include "core/vlk_StatusThread.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeProcessRunner.h"
#include "harness/PrivateBus.h"
#include "platform/AppTerminating.h"
#include "platform/linux/GVfsLinux.h"

namespace {

// Keeps the GUI loop turning until Done() or the time is up; Tick runs on every round.
bool Until(const std::function<bool()>& Done, int MS = 10000, const std::function<void()>& Tick = {})
{
  QDeadlineTimer Deadline(MS);
  while (!Done()) {
    if (Deadline.hasExpired())
      return false;
    if (Tick)
      Tick();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

TMountedShare SSHEntry(const QString& Server, const QString& User, qint32 PID, TNetworkShareType Type = stSSH)
{
  TMountedShare S;
  S.Server = Server;
  S.User = User;
  S.PID = PID;
  S.ShareType = Type;
  return S;
}

// The system as one pass sees it; every call comes from the status thread.
class FakeTools : public TStatusThreadTools
{
public:
  bool IsNetworkActive() override
  {
    QMutexLocker L(&M);
    return Active;
  }
  QString GetDefaultGateway() override
  {
    QMutexLocker L(&M);
    ++GatewayCalls;
    return Gateway;
  }
  QString GetMACAddress(const QString& IP, bool SkipPing) override
  {
    QMutexLocker L(&M);
    MACCalls << IP + (SkipPing ? " skip" : " ping");
    return MAC;
  }
  bool Ping(const QString& Host, qint32 Count, qint32 Timeout) override
  {
    {
      QMutexLocker L(&M);
      Pinged << QStringLiteral("%1/%2/%3").arg(Host).arg(Count).arg(Timeout);
    }
    ++Pings;
    QMutexLocker L(&M);
    return Answering.contains(Host);
  }
  TMountedShares ListSSHProcesses() override
  {
    ++Scans;
    if (DuringScan)
      std::exchange(DuringScan, nullptr)();
    QMutexLocker L(&M);
    return SSH;
  }
  void SetSSH(const TMountedShares& Entries)
  {
    QMutexLocker L(&M);
    SSH = Entries;
  }

  QMutex M;
  bool Active = true;
  QString Gateway = QStringLiteral("10.0.0.1");
  QString MAC = QStringLiteral("AA:BB:CC:00:11:22");
  QStringList Answering;
  QStringList Pinged;
  QStringList MACCalls;
  int GatewayCalls = 0;
  TMountedShares SSH;
  std::atomic<int> Scans{0};
  std::atomic<int> Pings{0};
  std::function<void()> DuringScan; // runs once, on the status thread, inside the next scan
};

// What a report handler saw while the thread waited for it.
struct Report
{
  QString Text;
  bool GetNetworkInfo, ForcedUpdate, NetworkActive, ServersAnswered;
  QString GatewayIP, GatewayMAC, PreviousGatewayIP, AnsweringServers;
  TMountedShares Shares;
};

// A status thread on fake tools, a fake mount table and a clock that only moves when told.
// The handler behaves like the main window's: it clears both request flags.
class StatusThreadRig
{
public:
  StatusThreadRig()
  {
    Thread = new TStatusThread(true, &Tools);
    Thread->OnShowStatus = [this](const QString& Status) {
      TStatusThread* T = Thread;
      Reports.push_back({Status, T->GetNetworkInfo, T->ForcedUpdate, T->NetworkActive, T->ServersAnswered, T->GatewayIP,
                         T->GatewayMAC, T->PreviousGatewayIP, T->AnsweringServers, T->MountedShares});
      T->SetForcedUpdate(false);
      T->SetGetNetworkInfo(false);
    };
  }
  ~StatusThreadRig()
  {
    if (Thread) {
      EXPECT_TRUE(Thread->StopAndWait(10000));
      // The thread frees itself once it has ended.
      EXPECT_TRUE(Until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Thread.isNull();
      }));
    }
  }
  // Moves the clock on until the thread has begun pass N.
  bool RunUntilPass(int N)
  {
    return Until([&] { return Tools.Scans.load() >= N; }, 10000, [&] { Clock.Advance(5000); });
  }
  bool WaitReports(size_t N)
  {
    return Until([&] { return Reports.size() >= N; });
  }
  // Lets passes run until N reports have come: a change made while a pass was under way is
  // only seen by the next one.
  bool RunUntilReports(size_t N)
  {
    return Until([&] { return Reports.size() >= N; }, 10000, [&] { Clock.Advance(5000); });
  }

  TemporaryHome Home;
  FakeClock Clock;
  FakeMountTable Table;
  FakeTools Tools;
  QPointer<TStatusThread> Thread;
  std::vector<Report> Reports;
};

} // namespace

// ---- SSH processes: the ps pipeline of the macOS build ----

TEST(vlk_StatusThread_MacOSProcesses, PipelineAndFixtureLines)
{
  FakeProcessRunner Runner;
  const QString Command = QStringLiteral("ps -ax | grep ssh | grep -v \"grep\\|sshfs\\|ssh-agent\\|sshpas\"");
  Runner.When("sh", {"-c", Command}, ReadFixture("macos/ps_ssh_processes.txt"));

  const TMountedShares Found = StatusThread_macOS::ListSSHProcesses();
  ASSERT_EQ(Runner.CallLines(), QStringList{"sh -c " + Command});

  // Lines without "@", with an empty user part or an empty server give no entry.
  struct Expected
  {
    const char* Server;
    const char* User;
    qint32 PID;
    TNetworkShareType Type;
  };
  const Expected Want[] = {
      {"nas.local", "admin", 501, stSSH},
      {"192.168.1.20", "backup", 612, stSSH},
      {"files.example.lan", "media", 1733, stSSHFS},
  };
  ASSERT_EQ(Found.size(), qsizetype(std::size(Want)));
  for (size_t I = 0; I < std::size(Want); ++I) {
    EXPECT_EQ(Found[I].Server, Want[I].Server) << I;
    EXPECT_EQ(Found[I].User, Want[I].User) << I;
    EXPECT_EQ(Found[I].PID, Want[I].PID) << I;
    EXPECT_EQ(Found[I].ShareType, Want[I].Type) << I;
    EXPECT_TRUE(Found[I].MountPoint.isEmpty() && Found[I].Port.isEmpty() && Found[I].Path.isEmpty()) << I;
  }
}

TEST(vlk_StatusThread_MacOSProcesses, EmptyFailingAndOddOutput)
{
  {
    FakeProcessRunner Runner;
    Runner.NotStartable("sh");
    EXPECT_TRUE(StatusThread_macOS::ListSSHProcesses().isEmpty());
  }
  EXPECT_TRUE(StatusThread_macOS::ParseSSHProcessList(" \n\t\n").isEmpty());
  // A first word that is no number gives PID 0; a line with "@" first has no user.
  const TMountedShares F = StatusThread_macOS::ParseSSHProcessList("abc ?? 0:00 ssh joe@h1\n@h2 x\njoe@h3");
  ASSERT_EQ(F.size(), 1);
  EXPECT_EQ(F[0].PID, 0);
  EXPECT_EQ(F[0].Server, "h1");
}

// ---- SSH processes: the kernel's process folders ----

TEST(vlk_StatusThread_LinuxProcesses, ArgumentLists)
{
  struct Case
  {
    QStringList Args;
    bool Session;
    const char* Server;
    const char* User;
    TNetworkShareType Type;
  };
  const Case Cases[] = {
      // The session command line of the mount engine.
      {{"ssh", "-o", "StrictHostKeyChecking=accept-new", "admin@127.0.0.1", "-p", "2222"},
       true,
       "127.0.0.1",
       "admin",
       stSSH},
      {{"/usr/bin/ssh", "-i", "/keys/id@home", "-l", "x", "me@nas.local"}, true, "nas.local", "me", stSSH},
      // The transport of Debian's sshfs.
      {{"ssh", "-x", "-a", "-oClearAllForwardings=yes", "-oPort=2222", "-2", "-s", "--", "joe@10.1.2.3", "sftp"},
       true,
       "10.1.2.3",
       "joe",
       stSSHFS},
      {{"ssh", "-2s", "joe@10.1.2.3", "sftp"}, true, "10.1.2.3", "joe", stSSHFS},
      // A remote command called sftp without the subsystem switch, and "-s" with another subsystem.
      {{"ssh", "joe@10.1.2.3", "sftp"}, true, "10.1.2.3", "joe", stSSH},
      {{"ssh", "-s", "joe@10.1.2.3", "netconf"}, true, "10.1.2.3", "joe", stSSH},
      {{"ssh", "ssh://ann@dav.example.lan:2200"}, true, "dav.example.lan", "ann", stSSH},
      // No user part, or not an ssh client at all.
      {{"ssh", "nas.local"}, false, "", "", stSSH},
      {{"ssh", "-l", "me", "nas.local"}, false, "", "", stSSH},
      {{"ssh", "@nas.local"}, false, "", "", stSSH},
      {{"ssh", "me@"}, false, "", "", stSSH},
      {{"ssh", "nas.local", "echo", "a@b"}, false, "", "", stSSH},
      {{"sshd: me@notty"}, false, "", "", stSSH},
      {{"/usr/sbin/sshd", "-D"}, false, "", "", stSSH},
      {{"sshpass", "-e", "ssh", "me@nas.local"}, false, "", "", stSSH},
      {{"sshfs", "me@nas.local:/", "/mnt"}, false, "", "", stSSH},
      {{"ssh-agent"}, false, "", "", stSSH},
      {{}, false, "", "", stSSH},
  };
  for (const Case& C : Cases) {
    TMountedShare E;
    const QString Line = C.Args.join(u' ');
    ASSERT_EQ(StatusThread_Linux::ParseSSHArguments(C.Args, E), C.Session) << qPrintable(Line);
    if (!C.Session)
      continue;
    EXPECT_EQ(E.Server, C.Server) << qPrintable(Line);
    EXPECT_EQ(E.User, C.User) << qPrintable(Line);
    EXPECT_EQ(E.ShareType, C.Type) << qPrintable(Line);
  }
}

TEST(vlk_StatusThread_LinuxProcesses, OwnClientsFromProcessFolders)
{
  QTemporaryDir Proc;
  ASSERT_TRUE(Proc.isValid());
  const auto Add = [&](const QString& PID, const QString& Exe, const QStringList& Args, int Uid) {
    ASSERT_TRUE(QDir().mkpath(Proc.path() + "/" + PID));
    QFile C(Proc.path() + "/" + PID + "/cmdline");
    ASSERT_TRUE(C.open(QIODevice::WriteOnly));
    for (const QString& A : Args)
      C.write(A.toUtf8() + '\0');
    if (!Exe.isEmpty()) {
      ASSERT_TRUE(QFile::link(Exe, Proc.path() + "/" + PID + "/exe"));
    }
    QFile S(Proc.path() + "/" + PID + "/status");
    ASSERT_TRUE(S.open(QIODevice::WriteOnly));
    S.write(QStringLiteral("Name:\tx\nUmask:\t0022\nUid:\t%1\t%1\t%1\t%1\nGid:\t0\t0\t0\t0\n").arg(Uid).toUtf8());
  };
  Add("1200", "/usr/bin/ssh", {"ssh", "-s", "joe@10.0.0.9", "sftp"}, 1000);
  Add("97", "/usr/bin/ssh (deleted)", {"/usr/bin/ssh", "joe@nas.local"}, 1000); // updated meanwhile
  Add("300", "/usr/bin/ssh", {"ssh", "other@nas.local"}, 1001);                 // another user's session
  Add("301", "/usr/sbin/sshd", {"sshd: joe@notty"}, 1000);                      // the server side
  Add("302", "/usr/bin/sshpass", {"sshpass", "-e", "ssh", "joe@nas.local"}, 1000);
  Add("303", "", {}, 1000);                                    // a kernel thread
  Add("304", "/usr/bin/ssh", {"ssh", "nas.local"}, 1000);      // no user part
  Add("305", "/usr/bin/ssh", {"sshd: joe@pts/1"}, 1000);       // arguments rewritten
  Add("306", "/usr/bin/bash", {"ssh", "joe@nas.local"}, 1000); // another program calling itself ssh
  ASSERT_TRUE(QDir().mkpath(Proc.path() + "/self"));
  ASSERT_TRUE(QDir().mkpath(Proc.path() + "/sys"));

  const TMountedShares F = StatusThread_Linux::ListSSHProcesses(Proc.path(), 1000);
  ASSERT_EQ(F.size(), 2);
  EXPECT_EQ(F[0].PID, 97); // numeric order, as ps lists them
  EXPECT_EQ(F[0].ShareType, stSSH);
  EXPECT_EQ(F[0].Server, "nas.local");
  EXPECT_EQ(F[1].PID, 1200);
  EXPECT_EQ(F[1].ShareType, stSSHFS);
  EXPECT_EQ(F[1].User, "joe");

  EXPECT_TRUE(StatusThread_Linux::ListSSHProcesses(Proc.path() + "/missing", 1000).isEmpty());
}

namespace {

// A process folder as the kernel shows it, with the last id handed out in loadavg.
class FakeProcFolder
{
public:
  FakeProcFolder() { QDir().mkpath(Root()); }
  QString Root() const { return FDir.path() + "/proc"; }
  QString Program() const { return FDir.path() + "/ssh"; }
  void Add(qint32 PID, const QString& Exe, const QStringList& Args, int Uid = 1000)
  {
    Remove(PID);
    const QString F = Root() + "/" + QString::number(PID);
    QDir().mkpath(F);
    QFile C(F + "/cmdline");
    ASSERT_TRUE(C.open(QIODevice::WriteOnly));
    for (const QString& A : Args)
      C.write(A.toUtf8() + '\0');
    if (!Exe.isEmpty()) {
      ASSERT_TRUE(QFile::link(Exe, F + "/exe"));
    }
    QFile S(F + "/status");
    ASSERT_TRUE(S.open(QIODevice::WriteOnly));
    S.write(QStringLiteral("Name:\tx\nTgid:\t%1\nUid:\t%2\t%2\t%2\t%2\n").arg(PID).arg(Uid).toUtf8());
  }
  void Remove(qint32 PID) { QDir(Root() + "/" + QString::number(PID)).removeRecursively(); }
  // The last id handed out; Made processes were made since the previous call.
  void SetLast(qint64 PID, qint64 Made = 1)
  {
    QFile L(Root() + "/loadavg");
    ASSERT_TRUE(L.open(QIODevice::WriteOnly | QIODevice::Truncate));
    L.write(QStringLiteral("0.00 0.01 0.05 1/123 %1\n").arg(PID).toUtf8());
    FForks += Made;
    QFile S(Root() + "/stat");
    ASSERT_TRUE(S.open(QIODevice::WriteOnly | QIODevice::Truncate));
    S.write(QStringLiteral("cpu  1 2 3 4\nctxt 99\nprocesses %1\nprocs_running 1\n").arg(FForks).toUtf8());
  }
  // What the start of the watched program looks like to the scan.
  void OpenProgram()
  {
    QFile P(Program());
    ASSERT_TRUE(P.open(QIODevice::ReadOnly));
  }

private:
  QTemporaryDir FDir;
  qint64 FForks = 5000;
};

QList<qint32> PIDs(const TMountedShares& Found)
{
  QList<qint32> L;
  for (const TMountedShare& S : Found)
    L << S.PID;
  return L;
}

} // namespace

TEST(vlk_StatusThread_LinuxProcesses, FollowedFromPassToPass)
{
  FakeProcFolder Proc;
  {
    QFile P(Proc.Program());
    ASSERT_TRUE(P.open(QIODevice::WriteOnly));
  }
  Proc.Add(97, "/usr/bin/ssh", {"ssh", "joe@nas.local"});
  Proc.Add(500, "/usr/bin/bash", {"bash", "connect.sh"});
  // Made after the last id was read: the next pass finds it among the new ones.
  Proc.Add(1200, "/usr/bin/ssh", {"ssh", "-s", "joe@10.0.0.9", "sftp"});
  Proc.SetLast(1150);
  StatusThread_Linux::TSSHClientScan Scan(Proc.Root(), 1000, {Proc.Program()});
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({97, 1200}));
  EXPECT_EQ(Scan.FullPasses(), 1);

  // New processes are read, ended ones go, and a quiet pass reads no process again.
  Proc.Add(1201, "/usr/bin/ssh", {"ssh", "joe@new.host"});
  Proc.Add(1202, "/usr/bin/ssh", {"ssh", "other@new.host"}, 1001);
  Proc.SetLast(1202);
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({97, 1200, 1201}));
  Proc.Remove(97);
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({1200, 1201}));
  Proc.Add(1201, "", {}); // ended, its parent has not waited for it yet
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({1200}));
  Proc.Add(500, "/usr/bin/ssh", {"ssh", "joe@exec.host"});
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({1200}));
  EXPECT_EQ(Scan.FullPasses(), 1);

  // A known process that exec'd ssh: the program file was opened. The pass after the one
  // that noticed it reads every process again too (the exec may not have completed).
  Proc.OpenProgram();
  const TMountedShares Found = Scan.List();
  EXPECT_EQ(PIDs(Found), QList<qint32>({500, 1200}));
  ASSERT_FALSE(Found.isEmpty());
  EXPECT_EQ(Found[0].Server, "exec.host");
  EXPECT_EQ(Scan.FullPasses(), 2);
  Scan.List();
  EXPECT_EQ(Scan.FullPasses(), 3);
  Scan.List();
  EXPECT_EQ(Scan.FullPasses(), 3);

  // More new ids than a quarter of the processes (and than 16): the new ones are found in the folder's
  // list, which also holds a known process that exec'd ssh unseen (700, not read again).
  Proc.Add(700, "/usr/bin/ssh", {"ssh", "joe@unseen.host"});
  Proc.Add(1500, "/usr/bin/ssh", {"ssh", "joe@late.host"});
  Proc.SetLast(1600, 398);
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({500, 1200, 1500}));
  // The ids started again from the bottom.
  Proc.Add(40, "/usr/bin/ssh", {"ssh", "joe@wrapped.host"});
  Proc.SetLast(40, 500);
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({40, 500, 1200, 1500}));
  EXPECT_EQ(Scan.FullPasses(), 3);
  // Half a round of ids (32768 when the kernel does not say) went by: any id may be new.
  Proc.SetLast(41, 16384);
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({40, 500, 700, 1200, 1500}));
  EXPECT_EQ(Scan.FullPasses(), 4);
}

TEST(vlk_StatusThread_LinuxProcesses, EveryPassReadsAllWithoutTheLastID)
{
  FakeProcFolder Proc;
  Proc.Add(97, "/usr/bin/ssh", {"ssh", "joe@nas.local"});
  StatusThread_Linux::TSSHClientScan Scan(Proc.Root(), 1000, {});
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({97}));
  Proc.Add(50, "/usr/bin/ssh", {"ssh", "joe@other.host"});
  EXPECT_EQ(PIDs(Scan.List()), QList<qint32>({50, 97}));
  EXPECT_EQ(Scan.FullPasses(), 2);
}

// A real shell that exec's an ssh client is seen on the next pass, and is gone on the
// pass after it ended. The client is a copy of the shell named ssh, so nothing connects.
TEST(vlk_StatusThread_LinuxProcesses, ShellThatExecsSSHSeenOnTheNextPass)
{
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Shell = QStandardPaths::findExecutable(QStringLiteral("dash"));
  ASSERT_FALSE(Shell.isEmpty());
  const QString Client = Dir.path() + "/ssh";
  ASSERT_TRUE(QFile::copy(Shell, Client));
  ASSERT_TRUE(QFile::setPermissions(Client, QFile::ReadOwner | QFile::ExeOwner));
  StatusThread_Linux::TSSHClientScan Scan(QStringLiteral("/proc"), -1, {Client});
  Scan.List();

  QProcess P;
  P.start(Shell, {"-c", "read Go; exec \"$0\" -c 'read Stop' joe@nas.example", Client});
  ASSERT_TRUE(P.waitForStarted());
  const qint32 PID = qint32(P.processId());
  EXPECT_FALSE(PIDs(Scan.List()).contains(PID));

  P.write("\n");
  const QString Exe = QStringLiteral("/proc/%1/exe").arg(PID);
  ASSERT_TRUE(Until([&] { return QFileInfo(Exe).symLinkTarget() == Client; }));
  const TMountedShares Found = Scan.List();
  const auto It = std::find_if(Found.begin(), Found.end(), [&](const TMountedShare& S) { return S.PID == PID; });
  ASSERT_NE(It, Found.end());
  EXPECT_EQ(It->Server, "nas.example");
  EXPECT_EQ(It->User, "joe");
  EXPECT_EQ(It->ShareType, stSSH);

  P.kill();
  ASSERT_TRUE(P.waitForFinished());
  EXPECT_FALSE(PIDs(Scan.List()).contains(PID));
}

// ---- Volumes ----

TEST(vlk_StatusThread_Volumes, MountedFromNames)
{
  FakeMountTable Table;
  struct Case
  {
    const char* From;
    const char* KernelType;
    const char* Server;
    const char* Port;
    const char* Path;
    const char* User;
    TNetworkShareType Type;
  };
  const Case Cases[] = {
      {"192.168.1.20:/volume1/media", "nfs", "192.168.1.20", "", "/volume1/media", "", stNFS},
      {"//NAS._smb._tcp.local/Public%20Data", "cifs", "NAS.local", "", "/Public Data", "", stSMB},
      {"//DOMAIN;user1@NAS._smb._tcp.local/Public%20Data", "cifs", "NAS.local", "", "/Public Data", "user1", stSMB},
      {"https://dav.example.com:8443/remote.php/web%20dav", "davfs", "dav.example.com", "8443", "/remote.php/web dav",
       "", stWebDav},
      // ftp:// wins over the file-system type.
      {"ftp://ftpuser@ftp.example.com/pub", "fuse.rclone", "ftp.example.com", "", "/pub", "ftpuser", stFTP},
      {"//guest@nas.local/", "cifs", "nas.local", "", "", "guest", stSMB},
      {"me@127.0.0.1:/home/me/Public Data/", "fuse.sshfs", "127.0.0.1", "", "/home/me/Public Data/", "me", stSSHFS},
      {"//alice:@files.lan:4455/share", "smb3", "files.lan", "4455", "/share", "alice", stSMB},
      {"nasbox", "nfs4", "nasbox", "", "/", "", stNFS},
      {"//nas.local/x", "fuse.smbnetfs", "nas.local", "", "/x", "", stUndefined},
  };
  for (const Case& C : Cases)
    Table.Add(C.From, QStringLiteral("/mnt/%1").arg(&C - Cases), C.KernelType);

  const QList<MountEntry> Entries = Mounts().Read();
  ASSERT_EQ(Entries.size(), qsizetype(std::size(Cases)));
  for (qsizetype I = 0; I < Entries.size(); ++I) {
    const Case& C = Cases[I];
    TMountedShare S;
    QString Block;
    ASSERT_TRUE(MountedShareFromEntry(Entries[I], false, S, Block)) << C.From;
    EXPECT_EQ(S.Server, C.Server) << C.From;
    EXPECT_EQ(S.Port, C.Port) << C.From;
    EXPECT_EQ(S.Path, C.Path) << C.From;
    EXPECT_EQ(S.User, C.User) << C.From;
    EXPECT_EQ(S.ShareType, C.Type) << C.From;
    EXPECT_EQ(S.MountPoint, QStringLiteral("/mnt/%1").arg(I)) << C.From;
    EXPECT_EQ(S.PID, 0) << C.From;
  }
}

TEST(vlk_StatusThread_Volumes, LocalAndMapEntriesAreNoShares)
{
  MountEntry Disk;
  Disk.From = "/dev/sda1";
  Disk.FSType = "ext4";
  MountEntry Map;
  Map.From = "map -hosts";
  Map.FSType = "autofs";
  Map.Local = false;
  TMountedShare S;
  QString Block;
  EXPECT_FALSE(MountedShareFromEntry(Disk, false, S, Block));
  EXPECT_FALSE(MountedShareFromEntry(Map, false, S, Block));
}

TEST(vlk_StatusThread_Volumes, StatusTextBlocks)
{
  TemporaryHome Home;
  FakeClock Clock;
  FakeMountTable Table;
  FakeTools Tools;
  Tools.SetSSH({SSHEntry("nas.local", "admin", 501)});
  Table.Add("/dev/sda1", "/", "ext4");
  Table.Add("192.168.1.20:/volume1/media", "/mnt/media", "nfs");
  MountEntry ExFat;
  ExFat.From = "//nas.local/usb";
  ExFat.MountPoint = "/mnt/usb";
  ExFat.FSType = ExFat.KernelFSType = "exfat";
  ExFat.Flags = 1;
  ExFat.Local = false;
  Table.SetEntries(Mounts().Read() << ExFat);

  TStatusThread* T = new TStatusThread(true, &Tools);
  QString Status;
  T->ScanMountedShares(Status);
  const QString SSHBlock = " -> Server     : nas.local\n"
                           "    User       : admin\n"
                           "    PID        : 501\n"
                           "    MountType  : SSH";
  const QString NFSBlock = " -> Server     : 192.168.1.20 (192.168.1.20:/volume1/media)\n"
                           "    Port       : (default)\n"
                           "    Path       : /volume1/media\n"
                           "    User       : (guest)\n"
                           "    Mountpoint : /mnt/media\n"
                           "    MountType  : NFS (nfs - 4102)\n";
  const QString ExFatBlock = " -> Server     : nas.local (//nas.local/usb)\n"
                             "    Port       : (default)\n"
                             "    Path       : /usb\n"
                             "    User       : (guest)\n"
                             "    Mountpoint : /mnt/usb\n"
                             "    MountType  : Undefined (exfat - 1)\n";
  EXPECT_EQ(Status, SSHBlock + "\n\n" + NFSBlock + "\n\n" + ExFatBlock);
  ASSERT_EQ(T->MountedShares.size(), 3);
  EXPECT_EQ(T->MountedShares[0].PID, 501);
  EXPECT_EQ(T->MountedShares[1].ShareType, stNFS);
  EXPECT_EQ(T->MountedShares[2].ShareType, stUndefined);

  // Raw dumps follow each volume block; SSH blocks get none.
  T->SetRawDumps(true);
  T->ScanMountedShares(Status);
  const QString NFSRaw = "\n  RAW mntfromname : 192.168.1.20:/volume1/media\n"
                         "  RAW mountpoint  : /mnt/media\n"
                         "  RAW fstypename  : nfs\n";
  const QString ExFatRaw = "\n  RAW mntfromname : //nas.local/usb\n"
                           "  RAW mountpoint  : /mnt/usb\n"
                           "  RAW fstypename  : exfat\n";
  EXPECT_EQ(Status, SSHBlock + "\n\n" + NFSBlock + NFSRaw + "\n\n" + ExFatBlock + ExFatRaw);

  // The raw name is the one before the service labels are stripped.
  Table.SetEntries({});
  Table.Add("//NAS._smb._tcp.local/Public%20Data", "/mnt/p", "cifs");
  Tools.SetSSH({});
  T->ScanMountedShares(Status);
  EXPECT_TRUE(Status.startsWith(" -> Server     : NAS.local (//NAS.local/Public%20Data)\n")) << qPrintable(Status);
  EXPECT_TRUE(Status.contains("\n  RAW mntfromname : //NAS._smb._tcp.local/Public%20Data\n")) << qPrintable(Status);

  Table.SetEntries({});
  T->ScanMountedShares(Status);
  EXPECT_TRUE(Status.isEmpty());
  EXPECT_TRUE(T->MountedShares.isEmpty());
  delete T;
}

// ---- GVfs mounts ----

namespace {

// The GVfs daemon's tracker on a bus of the test's own, holding Mounts (JSON list).
class GVfsTrackerRig
{
public:
  // More: the mounts that the tracker's test method Mount(i) adds.
  explicit GVfsTrackerRig(const QString& Mounts, const QString& More = QStringLiteral("[]"))
      : Tracker(Bus, GVfs::DaemonName,
                {"-t", FixturePath("dbus/gvfs_tracker.py"), "-p",
                 QStringLiteral("{\"mounts\": %1, \"more\": %2}").arg(Mounts, More)},
                GVfs::TrackerPath),
        List(Client.Bus)
  {
  }
  bool Running() const { return Bus.Running() && Tracker.Running(); }
  QString Error() const { return Bus.Error() + Tracker.Error(); }
  PrivateBus Bus;
  DBusMock Tracker;
  BusConnection Client{Bus.Address()};
  TGVfsTrackerList List;
};

} // namespace

TEST(vlk_StatusThread_GVfs, TrackerRecordsBecomeSharesLikeKernelMounts)
{
  const char* Mounts = R"([
    {"keys": {"type": "smb-share", "server": "127.0.0.1", "port": "4455", "share": "team", "user": "alice",
              "domain": "VLKTEST"}, "fuse": "/run/user/1000/gvfs/smb-share:port=4455,server=127.0.0.1,share=team,user=alice"},
    {"keys": {"type": "smb-share", "server": "NAS._smb._tcp.local", "share": "Public Data"}, "fuse": "/g/1"},
    {"keys": {"type": "dav", "host": "dav.example.com", "port": "8443", "ssl": "true", "user": "bob@example.com"},
     "prefix": "/remote.php/web dav", "fuse": "/g/2"},
    {"keys": {"type": "ftp", "host": "ftp.example.com", "port": "2121"}, "display": "ftpuser on ftp.example.com:2121",
     "fuse": "/g/3"},
    {"keys": {"type": "afp-volume", "host": "mac.local", "volume": "Backup", "user": "carol"}, "fuse": "/g/4"},
    {"keys": {"type": "nfs", "host": "192.168.1.20"}, "prefix": "/volume1/media", "fuse": "/g/5"},
    {"keys": {"type": "sftp", "host": "127.0.0.1", "port": "2222", "user": "me"}, "prefix": "/home/me", "fuse": "/g/6"},
    {"keys": {"type": "trash"}, "fuse": "/g/7"},
    {"keys": {"type": "smb-server", "server": "nas.local"}, "fuse": "/g/8"},
    {"keys": {"type": "smb-share", "server": "hidden.lan", "share": "x"}, "visible": false, "fuse": "/g/9"},
    {"keys": {"type": "smb-share", "server": "nofuse.lan", "share": "y"}}
  ])";
  GVfsTrackerRig Rig(QString::fromUtf8(Mounts).simplified());
  if (!Rig.Running())
    VELKARO_E2E_SKIP(Rig.Error());
  FakeMountTable Table;
  Table.Add("192.168.1.30:/export", "/mnt/kernel", "nfs");
  // gvfsd-fuse's own mount is no share.
  Table.Add("gvfsd-fuse", "/run/user/1000/gvfs", "fuse.gvfsd-fuse", "rw,nosuid,nodev,relatime,user_id=1000");
  SetGVfsMounts(&Rig.List);
  FakeTools Tools;
  TStatusThread* T = new TStatusThread(true, &Tools);
  QString Status;
  T->ScanMountedShares(Status);
  SetGVfsMounts(nullptr);

  struct Case
  {
    const char* Server;
    TNetworkShareType Type;
    const char* Port;
    const char* Path;
    const char* User;
    const char* MountPoint;
  };
  const Case Cases[] = {
      {"192.168.1.30", stNFS, "", "/export", "", "/mnt/kernel"}, // the kernel's come first
      {"127.0.0.1", stSMB, "4455", "/team", "alice",
       "/run/user/1000/gvfs/smb-share:port=4455,server=127.0.0.1,share=team,user=alice"},
      {"NAS.local", stSMB, "", "/Public Data", "", "/g/1"},
      {"dav.example.com", stWebDav, "8443", "/remote.php/web dav", "bob@example.com", "/g/2"},
      {"ftp.example.com", stFTP, "2121", "/", "ftpuser", "/g/3"}, // the login given while mounting
      {"mac.local", stAFP, "", "/Backup", "carol", "/g/4"},
      {"192.168.1.20", stNFS, "", "/volume1/media", "", "/g/5"},
      {"127.0.0.1", stSSHFS, "2222", "/home/me", "me", "/g/6"},
      {"nofuse.lan", stSMB, "", "/y", "", ""},
  };
  ASSERT_EQ(T->MountedShares.size(), qsizetype(std::size(Cases))) << qPrintable(Status);
  for (qsizetype I = 0; I < T->MountedShares.size(); ++I) {
    const TMountedShare& S = T->MountedShares[I];
    const Case& C = Cases[I];
    EXPECT_EQ(S.Server, C.Server) << I;
    EXPECT_EQ(S.ShareType, C.Type) << I;
    EXPECT_EQ(S.Port, C.Port) << I;
    EXPECT_EQ(S.Path, C.Path) << I;
    EXPECT_EQ(S.User, C.User) << I;
    EXPECT_EQ(S.MountPoint, C.MountPoint) << I;
    EXPECT_EQ(S.PID, 0) << I;
    EXPECT_EQ(S.CoversSubfolders, I > 0) << I; // a kernel mount holds just its own folder
  }
  EXPECT_TRUE(
      Status.contains(" -> Server     : dav.example.com (davs://bob@example.com@dav.example.com:8443/remote.php/"
                      "web dav)\n"
                      "    Port       : 8443\n"
                      "    Path       : /remote.php/web dav\n"
                      "    User       : bob@example.com\n"
                      "    Mountpoint : /g/2\n"
                      "    MountType  : WebDAV (gvfs dav - 0)\n"))
      << qPrintable(Status);

  // Raw dumps name the daemon's own record.
  SetGVfsMounts(&Rig.List);
  T->SetRawDumps(true);
  T->ScanMountedShares(Status);
  SetGVfsMounts(nullptr);
  EXPECT_TRUE(Status.contains("    MountType  : AFP (gvfs afp-volume - 0)\n\n"
                              "  RAW mntfromname : afp-volume:host=mac.local,user=carol,volume=Backup\n"
                              "  RAW mountpoint  : /g/4\n"
                              "  RAW fstypename  : gvfs afp-volume\n"))
      << qPrintable(Status);
  delete T;
}

TEST(vlk_StatusThread_GVfs, TimedPassesAskTheTrackerOnlyAfterItAnnouncedAChange)
{
  GVfsTrackerRig Rig(R"([{"keys": {"type": "smb-share", "server": "nas.local", "share": "team"}, "fuse": "/g/0"}])",
                     R"([{"keys": {"type": "smb-share", "server": "nas.local", "share": "more"}, "fuse": "/g/1"}])");
  if (!Rig.Running())
    VELKARO_E2E_SKIP(Rig.Error());
  const auto Asked = [&] { return Rig.Tracker.Calls("ListMounts2").size(); };
  {
    StatusThreadRig R;
    SetGVfsMounts(&Rig.List);
    R.Thread->start();
    ASSERT_TRUE(R.RunUntilPass(5));
    ASSERT_FALSE(R.Reports.empty());
    ASSERT_EQ(R.Reports[0].Shares.size(), 1);
    EXPECT_EQ(R.Reports[0].Shares[0].MountPoint, "/g/0");
    // The first pass asked; the timed ones after it had nothing announced.
    EXPECT_EQ(Asked(), 1);
    for (const QVariantList& C : Rig.Tracker.Calls("ListMounts2"))
      EXPECT_EQ(C, QVariantList{true}); // the user's own mounts only

    // A mount the tracker announces is in the next report.
    const QDBusMessage M =
        CallOnBus(Rig.Client.Bus, GVfs::DaemonName, GVfs::TrackerPath, "org.velkaro.Test", "Mount", {0});
    ASSERT_EQ(M.type(), QDBusMessage::ReplyMessage) << qPrintable(M.errorMessage());
    ASSERT_TRUE(R.RunUntilReports(2));
    EXPECT_EQ(R.Reports.back().Shares.size(), 2);
    EXPECT_EQ(Asked(), 2);

    // A pass asked for asks in any case.
    const int Passes = R.Tools.Scans.load();
    R.Thread->SetForcedUpdate(true);
    ASSERT_TRUE(R.RunUntilPass(Passes + 2));
    EXPECT_EQ(Asked(), 3);
    ASSERT_TRUE(R.Thread->StopAndWait(10000));
    SetGVfsMounts(nullptr);
  }
  // A bus without the daemon: no mounts, and the pass goes on.
  PrivateBus Empty;
  BusConnection Client(Empty.Address());
  TGVfsTrackerList None(Client.Bus);
  QElapsedTimer Took;
  Took.start();
  EXPECT_TRUE(None.Read().isEmpty());
  EXPECT_LT(Took.elapsed(), TGVfsTrackerList::ReadTimeoutMS);
}

TEST(vlk_StatusThread_GVfs, AListFollowingTheTrackerForgetsItsMountsWhenTheDaemonGoes)
{
  PrivateBus Bus;
  if (!Bus.Running())
    VELKARO_E2E_SKIP(Bus.Error());
  auto Tracker = std::make_unique<DBusMock>(
      Bus, GVfs::DaemonName,
      QStringList{"-t", FixturePath("dbus/gvfs_tracker.py"), "-p",
                  R"({"mounts": [{"keys": {"type": "ftp", "host": "ftp.lan"}, "fuse": "/g/0"}]})"},
      GVfs::TrackerPath);
  ASSERT_TRUE(Tracker->Running()) << qPrintable(Tracker->Error());
  BusConnection Client(Bus.Address());
  TGVfsTrackerList List(Client.Bus);
  ASSERT_EQ(List.Current().size(), 1);
  EXPECT_EQ(List.Current().size(), 1);
  EXPECT_EQ(Tracker->Calls("ListMounts2").size(), 1);
  Tracker.reset();
  EXPECT_TRUE(PumpUntil([&] { return List.Current().isEmpty(); }));
}

// ---- Reporting ----

TEST(vlk_StatusThread_Reporting, FirstPassReportsWithNetworkInfo)
{
  StatusThreadRig R;
  R.Tools.SetSSH({SSHEntry("nas.local", "admin", 501)});
  R.Table.Add("192.168.1.20:/volume1/media", "/mnt/media", "nfs");
  R.Thread->start();
  ASSERT_TRUE(R.WaitReports(1));
  const Report& First = R.Reports[0];
  EXPECT_TRUE(First.GetNetworkInfo);
  EXPECT_FALSE(First.ForcedUpdate);
  EXPECT_EQ(First.GatewayIP, "10.0.0.1");
  EXPECT_EQ(First.GatewayMAC, "AA:BB:CC:00:11:22");
  EXPECT_EQ(First.PreviousGatewayIP, "0.0.0.0");
  EXPECT_TRUE(First.NetworkActive);
  ASSERT_EQ(First.Shares.size(), 2);
  EXPECT_EQ(First.Shares[0].ShareType, stSSH);
  EXPECT_EQ(First.Shares[1].MountPoint, "/mnt/media");
  EXPECT_EQ(First.Text, R.Thread->StatusText);
  QMutexLocker L(&R.Tools.M);
  EXPECT_EQ(R.Tools.MACCalls, QStringList{"10.0.0.1 skip"});
}

TEST(vlk_StatusThread_Reporting, NoNetworkGivesZeroMACWithoutLookup)
{
  StatusThreadRig R;
  R.Tools.Active = false;
  R.Tools.Gateway = "0.0.0.0";
  R.Thread->start();
  ASSERT_TRUE(R.WaitReports(1));
  EXPECT_FALSE(R.Reports[0].NetworkActive);
  EXPECT_EQ(R.Reports[0].GatewayMAC, "00:00:00:00:00:00");
  EXPECT_TRUE(R.Reports[0].Text.isEmpty()); // nothing mounted, still reported
  QMutexLocker L(&R.Tools.M);
  EXPECT_TRUE(R.Tools.MACCalls.isEmpty());
}

TEST(vlk_StatusThread_Reporting, UnchangedPassesAreSilentChangesReport)
{
  StatusThreadRig R;
  R.Thread->start();
  ASSERT_TRUE(R.WaitReports(1));
  // Two more passes with nothing changed: the report of pass 2 would have arrived before pass 3 began.
  ASSERT_TRUE(R.RunUntilPass(3));
  EXPECT_EQ(R.Reports.size(), 1u);
  {
    QMutexLocker L(&R.Tools.M);
    EXPECT_EQ(R.Tools.GatewayCalls, 1); // the network is refreshed only on request
  }

  R.Table.Add("192.168.1.20:/volume1/media", "/mnt/media", "nfs");
  ASSERT_TRUE(R.RunUntilReports(2));
  EXPECT_FALSE(R.Reports[1].GetNetworkInfo || R.Reports[1].ForcedUpdate);
  EXPECT_EQ(R.Reports[1].Shares.size(), 1);

  R.Table.SetEntries({});
  ASSERT_TRUE(R.RunUntilReports(3));
  EXPECT_TRUE(R.Reports[2].Text.isEmpty());
  EXPECT_TRUE(R.Reports[2].Shares.isEmpty());
}

TEST(vlk_StatusThread_Reporting, RequestsEndTheWaitAndReport)
{
  StatusThreadRig R;
  R.Table.Add("192.168.1.20:/volume1/media", "/mnt/media", "nfs");
  R.Thread->start();
  ASSERT_TRUE(R.WaitReports(1));
  // The clock stands still, so only a request can end the wait now.
  Until([] { return false; }, 700);
  EXPECT_EQ(R.Tools.Scans.load(), 1);

  R.Thread->SetForcedUpdate(true);
  ASSERT_TRUE(R.WaitReports(2));
  EXPECT_TRUE(R.Reports[1].ForcedUpdate);
  EXPECT_FALSE(R.Reports[1].GetNetworkInfo);
  EXPECT_EQ(R.Reports[1].Text, R.Reports[0].Text);

  // A forced network check starts from the zero gateway, so the old one reads as unknown.
  R.Tools.Gateway = "10.0.0.254";
  R.Thread->SetGetNetworkInfo(true, true);
  ASSERT_TRUE(R.WaitReports(3));
  EXPECT_TRUE(R.Reports[2].GetNetworkInfo);
  EXPECT_EQ(R.Reports[2].GatewayIP, "10.0.0.254");
  EXPECT_EQ(R.Reports[2].PreviousGatewayIP, "0.0.0.0");

  R.Thread->ClearStatus();
  ASSERT_TRUE(R.RunUntilReports(4));
  EXPECT_FALSE(R.Reports[3].ForcedUpdate || R.Reports[3].GetNetworkInfo);
  EXPECT_EQ(R.Reports[3].Text, R.Reports[0].Text);
}

// The network changes while a pass is under way and the check is asked for then: the
// report that answers the request carries the network as it is after the change.
TEST(vlk_StatusThread_Reporting, NetworkCheckAskedDuringAPassIsNotLost)
{
  StatusThreadRig R;
  R.Thread->start();
  ASSERT_TRUE(R.WaitReports(1));
  R.Tools.DuringScan = [&] {
    {
      QMutexLocker L(&R.Tools.M);
      R.Tools.Gateway = "10.9.0.1";
    }
    R.Thread->SetGetNetworkInfo(true);
  };
  R.Thread->SetForcedUpdate(true);
  ASSERT_TRUE(R.WaitReports(2));
  Until([] { return false; }, 300); // a further report, if any, comes within this time
  const auto Served =
      std::find_if(R.Reports.begin() + 1, R.Reports.end(), [](const Report& P) { return P.GetNetworkInfo; });
  ASSERT_NE(Served, R.Reports.end());
  EXPECT_EQ(Served->GatewayIP, "10.9.0.1");
  EXPECT_EQ(R.Reports.back().GatewayIP, "10.9.0.1");
}

// On the real clock, with an interval far longer than the test: only the wake-up of the
// blocked wait can make the next pass come.
TEST(vlk_StatusThread_Reporting, RequestsAndQuittingWakeTheBlockedWait)
{
  enum class Ask { Forced, NetworkInfo, Quit };
  for (const Ask A : {Ask::Forced, Ask::NetworkInfo, Ask::Quit}) {
    StatusThreadRig R;
    SetClock(nullptr);
    R.Thread->SetIntervalMS(600000);
    R.Thread->start();
    ASSERT_TRUE(R.WaitReports(1));
    // The first pass is over once its report was handled; give the thread time to block.
    Until([] { return false; }, 100);
    switch (A) {
    case Ask::Forced:
      R.Thread->SetForcedUpdate(true);
      EXPECT_TRUE(R.WaitReports(2));
      EXPECT_EQ(R.Tools.Scans.load(), 2);
      break;
    case Ask::NetworkInfo:
      R.Thread->SetGetNetworkInfo(true);
      EXPECT_TRUE(R.WaitReports(2));
      EXPECT_EQ(R.Tools.Scans.load(), 2);
      break;
    case Ask::Quit:
      SetApplicationTerminating(true);
      EXPECT_TRUE(R.Thread->wait(5000));
      SetApplicationTerminating(false);
      EXPECT_EQ(R.Tools.Scans.load(), 1);
      break;
    }
  }
}

TEST(vlk_StatusThread_Reporting, ZeroIntervalPassesWithoutSleeping)
{
  StatusThreadRig R;
  R.Thread->SetIntervalMS(0);
  R.Thread->start();
  // The clock never moves, so every pass beyond the first comes without a wait.
  EXPECT_TRUE(Until([&] { return R.Tools.Scans.load() >= 50; }));
  EXPECT_EQ(R.Reports.size(), 1u);
}

TEST(vlk_StatusThread_Reporting, ScanMountsOffKeepsTheLastScan)
{
  StatusThreadRig R;
  R.Table.Add("192.168.1.20:/volume1/media", "/mnt/media", "nfs");
  R.Thread->start();
  ASSERT_TRUE(R.WaitReports(1));
  R.Thread->SetScanMounts(false);
  R.Table.SetEntries({});
  R.Thread->SetForcedUpdate(true);
  ASSERT_TRUE(R.WaitReports(2));
  EXPECT_EQ(R.Reports[1].Shares.size(), 1);
  EXPECT_EQ(R.Reports[1].Text, R.Reports[0].Text);
  EXPECT_EQ(R.Tools.Scans.load(), 1);
}

TEST(vlk_StatusThread_Reporting, WatchedServersThatAnswer)
{
  StatusThreadRig R;
  R.Tools.Answering = QStringList{"nas.local", "backup.lan"};
  R.Thread->SetWatchedServers("\n  nas.local\n\n   \n backup.lan  \nsilent.lan\n\n");
  R.Thread->start();
  ASSERT_TRUE(R.WaitReports(1));
  {
    QMutexLocker L(&R.Tools.M);
    EXPECT_EQ(R.Tools.Pinged, (QStringList{"nas.local/1/1", "backup.lan/1/1", "silent.lan/1/1"}));
  }
  EXPECT_TRUE(R.Reports[0].ServersAnswered);
  // Inner lines are listed as written; only the ends of the whole list are trimmed.
  EXPECT_EQ(R.Reports[0].AnsweringServers, "nas.local\n backup.lan");

  // An answering server makes every pass report, even with nothing else changed.
  ASSERT_TRUE(R.RunUntilPass(2));
  ASSERT_TRUE(R.WaitReports(2));
  EXPECT_TRUE(R.Reports[1].ServersAnswered);

  R.Thread->SetWatchedServers("silent.lan");
  {
    QMutexLocker L(&R.Thread->Lock);
    EXPECT_TRUE(R.Thread->AnsweringServers.isEmpty());
  }
  ASSERT_TRUE(R.RunUntilPass(5));
  EXPECT_EQ(R.Reports.size(), 2u);
  {
    QMutexLocker L(&R.Tools.M);
    EXPECT_EQ(R.Tools.Pinged.mid(6, 2), (QStringList{"silent.lan/1/1", "silent.lan/1/1"}));
  }
  QMutexLocker L(&R.Thread->Lock);
  EXPECT_FALSE(R.Thread->ServersAnswered);
}

// ---- Quitting ----

TEST(vlk_StatusThread_Quit, ThreadBlockedInReportIsReleased)
{
  for (const bool ByFlag : {false, true}) {
    StatusThreadRig R;
    R.Thread->SetWatchedServers("nas.local");
    R.Thread->start();
    // Let the first pass reach its report call while this (GUI) thread serves no events.
    QDeadlineTimer D(5000);
    while (R.Tools.Pings.load() == 0 && !D.hasExpired())
      QThread::msleep(5);
    QThread::msleep(100);
    if (ByFlag)
      SetApplicationTerminating(true);
    EXPECT_TRUE(R.Thread->StopAndWait(3000)) << ByFlag;
    EXPECT_TRUE(R.Reports.empty()) << ByFlag; // the handler does not run while quitting
    SetApplicationTerminating(false);
  }
}

TEST(vlk_StatusThread_Quit, EndsFromTheWaitAndFreesItself)
{
  StatusThreadRig R;
  R.Thread->start();
  ASSERT_TRUE(R.WaitReports(1));
  EXPECT_EQ(R.Thread->stackSize(), 4194304u);
  EXPECT_TRUE(R.Thread->StopAndWait(3000));
  // The rig's teardown checks that the thread deletes itself.
}
