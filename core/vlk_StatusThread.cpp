#include "core/vlk_StatusThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/AppTerminating.h"
#include "platform/Clock.h"
#include "platform/GVfsMounts.h"
#include "platform/MountTable.h"
#include "platform/ProcessRunner.h"
#include "platform/ToolForm.h"
#include "platform/WholeFile.h"
#include "support/qnh_NetworkTools.h"
#include "support/qnh_URLEncoding.h"

namespace {

const QString ZeroIP = QStringLiteral("0.0.0.0");
const QString ZeroMAC = QStringLiteral("00:00:00:00:00:00");

QString StripLabels(const QString& Text)
{
  QString Name;
  StripServiceSuffixes(Name, Text);
  return Name;
}

QString DecodePath(const QString& Text)
{
  QString Result;
  URLDecode(Result, Text);
  return Result;
}

// Passes each call on to the free function of the same name. The leading "::" is needed, as
// without it a method would call itself.
class SystemTools : public TStatusThreadTools
{
public:
  bool IsNetworkActive() override { return ::IsNetworkActive(); }
  QString GetDefaultGateway() override
  {
    QString IP;
    ::GetDefaultGateway(IP);
    return IP;
  }
  QString GetMACAddress(const QString& IP, bool SkipPing) override
  {
    QString MAC;
    ::GetMACAddress(MAC, IP, SkipPing);
    return MAC;
  }
  bool Ping(const QString& Host, qint32 Count, qint32 Timeout) override { return ::Ping(Host, Count, Timeout); }
  TMountedShares ListSSHProcesses() override { return ::ListSSHProcesses(); }
};

SystemTools TheSystemTools;

// The first number after Key (such as "\nUid:") in a process's status text; -1 when it has none.
qint64 StatusNumber(const QByteArray& Status, const char* Key)
{
  const qsizetype At = Status.indexOf(Key);
  if (At < 0)
    return -1;
  qsizetype I = At + qsizetype(qstrlen(Key));
  while (I < Status.size() && (Status[I] == '\t' || Status[I] == ' '))
    ++I;
  qsizetype E = I;
  while (E < Status.size() && Status[E] >= '0' && Status[E] <= '9')
    ++E;
  bool Ok = false;
  const qint64 ID = Status.mid(I, E - I).toLongLong(&Ok);
  return Ok ? ID : -1;
}

QString BaseName(const QString& Path)
{
  const qsizetype Slash = Path.lastIndexOf(u'/');
  return Slash < 0 ? Path : Path.mid(Slash + 1);
}

} // namespace

TStatusThreadTools& SystemStatusThreadTools()
{
  return TheSystemTools;
}

// ---- SSH processes, macOS form ----

QString StatusThread_macOS::SSHProcessCommand()
{
  // The first grep would also list itself and the shell that runs this command; the second one
  // removes those lines together with the helper programs named in it.
  return QStringLiteral("ps -ax | grep ssh | grep -v \"grep\\|sshfs\\|ssh-agent\\|sshpas\"");
}

// Works on the text around the first "@" of a line: "812 ttys001 0:00.10 ssh me@nas" gives process
// 812, user "me" and server "nas". Lines without a user or a server name are left out.
TMountedShares StatusThread_macOS::ParseSSHProcessList(const QString& Output)
{
  TMountedShares Found;
  if (TrimControl(Output).isEmpty())
    return Found;
  for (const QString& Line : Output.split(u'\n')) {
    const qsizetype At = Line.indexOf(u'@');
    if (At < 0)
      continue;
    // Searches backwards from the "@", so the user name is the piece between the last blank and
    // the "@".
    const qsizetype Blank = Line.lastIndexOf(u' ', At);
    const QString User = Blank < 0 ? QString() : Line.mid(Blank + 1, At - Blank - 1);
    const qsizetype End = Line.indexOf(u' ', At + 1);
    const QString Server = End < 0 ? Line.mid(At + 1) : Line.mid(At + 1, End - At - 1);
    if (User.isEmpty() || Server.isEmpty())
      continue;
    TMountedShare Entry;
    Entry.Server = Server;
    Entry.User = User;
    Entry.ShareType = Line.contains(QStringLiteral("-s sftp")) ? stSSHFS : stSSH;
    qsizetype First = 0;
    while (First < Line.size() && Line[First] == u' ')
      ++First;
    // The process id is the first word after any leading blanks. If it is no number, the entry
    // stays in the list with id 0.
    const qsizetype WordEnd = Line.indexOf(u' ', First);
    bool Ok = false;
    const qint32 PID = Line.mid(First, WordEnd < 0 ? -1 : WordEnd - First).toInt(&Ok, 10);
    Entry.PID = Ok ? PID : 0;
    Found << Entry;
  }
  return Found;
}

TMountedShares StatusThread_macOS::ListSSHProcesses()
{
  // The command is a pipe, so a shell has to run it. No output leads to an empty list.
  const ProcessResult R = Processes().Run(QStringLiteral("sh"), {QStringLiteral("-c"), SSHProcessCommand()});
  return ParseSSHProcessList(R.Output);
}

// ---- SSH processes, Linux form ----

bool StatusThread_Linux::ParseSSHArguments(const QStringList& Arguments, TMountedShare& Entry)
{
  // Only the last part of the path counts: "/usr/bin/ssh" passes, "sshfs" and "sshd" do not. As an
  // example for the whole method, "ssh -p 2222 me@nas -s sftp" skips 2222 as the value of -p,
  // takes "me@nas" as the destination, notes -s, reads "sftp" as the command and so yields an
  // stSSHFS entry.
  if (Arguments.isEmpty() || BaseName(Arguments.first()) != QLatin1String("ssh"))
    return false;
  // Options of the ssh client that take a value (in the same word or the next one).
  static const QString WithValue = QStringLiteral("BbcDEeFIiJLlmOoPpQRSWw");
  QString Destination, Command;
  bool Subsystem = false;
  bool OptionsEnded = false;
  for (qsizetype I = 1; I < Arguments.size(); ++I) {
    const QString& A = Arguments[I];
    if (!OptionsEnded && A == QLatin1String("--")) {
      OptionsEnded = true;
      continue;
    }
    if (!OptionsEnded && A.size() > 1 && A.startsWith(u'-')) {
      // Flags may share one word. In "-xp22" the x is a flag and p takes the rest, "22", as its
      // value; in "-xp" the value is the next word, which must not be taken for the destination.
      for (qsizetype C = 1; C < A.size(); ++C) {
        if (WithValue.contains(A[C])) {
          if (C + 1 == A.size())
            ++I; // the value is the next word
          break;
        }
        // An "s" inside an option's value is not seen here, because the loop has already ended at
        // that option.
        if (A[C] == u's')
          Subsystem = true;
      }
      continue;
    }
    if (Destination.isEmpty()) {
      Destination = A;
      OptionsEnded = false; // ssh reads options again after the destination
      continue;
    }
    Command = A; // the first word of the remote command
    break;
  }
  QString Dest = Destination;
  const bool IsURI = Dest.startsWith(QLatin1String("ssh://"));
  if (IsURI)
    Dest = Dest.mid(6);
  // The last "@" divides the two, so "me@corp@nas" gives user "me@corp" and server "nas". A
  // destination without a user is not reported.
  const qsizetype At = Dest.lastIndexOf(u'@');
  if (At < 0)
    return false;
  const QString User = Dest.left(At);
  QString Server = Dest.mid(At + 1);
  if (IsURI) {
    Server = Server.section(u'/', 0, 0);
    if (!Server.startsWith(u'['))
      Server = Server.section(u':', 0, 0);
  }
  if (User.isEmpty() || Server.isEmpty())
    return false;
  // Entry is touched only once the command line is accepted, and any process id in it is cleared.
  Entry = TMountedShare();
  Entry.Server = Server;
  Entry.User = User;
  Entry.ShareType = (Subsystem && Command == QLatin1String("sftp")) ? stSSHFS : stSSH;
  return true;
}

namespace {

bool IsSSHProgram(QByteArrayView Program)
{
  if (Program.endsWith(" (deleted)"))
    Program.chop(10);
  return Program == "ssh" || Program.endsWith("/ssh");
}

// The ssh session of process PID below the open process folder RootFd: a client program
// of UserID whose arguments name a user and a server. Exe receives its program file.
bool ReadSSHClient(int RootFd, qint32 PID, qint64 UserID, TMountedShare& Entry, QByteArray* Exe = nullptr)
{
  // The program file is the cheapest test (one call), and most processes are no ssh clients.
  // Other users' processes do not let us read it, which is just as well.
  const QByteArray Folder = QByteArray::number(PID);
  char Link[PATH_MAX];
  const ssize_t N = ::readlinkat(RootFd, Folder + "/exe", Link, sizeof Link);
  if (N <= 0 || N == ssize_t(sizeof Link) || !IsSSHProgram(QByteArrayView(Link, N)))
    return false;
  const QByteArray Status = ReadWholeFileAt(RootFd, Folder + "/status");
  if (StatusNumber(Status, "\nUid:") != UserID)
    return false;
  // A thread's id opens its process's folder too, but only the process is a session.
  if (const qint64 Group = StatusNumber(Status, "\nTgid:"); Group >= 0 && Group != PID)
    return false;
  QByteArray CommandLine = ReadWholeFileAt(RootFd, Folder + "/cmdline");
  if (CommandLine.endsWith('\0'))
    CommandLine.chop(1);
  QStringList Arguments;
  for (const QByteArray& A : CommandLine.split('\0'))
    Arguments << QString::fromUtf8(A);
  if (!StatusThread_Linux::ParseSSHArguments(Arguments, Entry))
    return false;
  Entry.PID = PID;
  if (Exe != nullptr)
    *Exe = QByteArray(Link, N);
  return true;
}

// The process ids below the open process folder RootFd, in ascending order.
QList<qint32> ProcessIDs(int RootFd)
{
  QList<qint32> PIDs;
  DIR* D = ::fdopendir(::dup(RootFd));
  if (D == nullptr)
    return PIDs;
  ::rewinddir(D); // the duplicate shares its position with earlier readings
  while (const dirent* E = ::readdir(D)) {
    const char* N = E->d_name;
    if (*N < '1' || *N > '9')
      continue;
    qint64 PID = 0;
    for (; *N >= '0' && *N <= '9' && PID <= 0x7fffffff; ++N)
      PID = PID * 10 + (*N - '0');
    if (*N == 0 && PID <= 0x7fffffff)
      PIDs << qint32(PID);
  }
  ::closedir(D);
  std::sort(PIDs.begin(), PIDs.end());
  return PIDs;
}

int OpenFolder(const QString& Path)
{
  return ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

TMountedShares StatusThread_Linux::ListSSHProcesses(const QString& ProcRoot, qint64 UserID)
{
  if (UserID < 0)
    UserID = qint64(::getuid());
  TMountedShares Found;
  const int RootFd = OpenFolder(ProcRoot);
  if (RootFd < 0)
    return Found;
  for (const qint32 PID : ProcessIDs(RootFd)) {
    TMountedShare Entry;
    if (ReadSSHClient(RootFd, PID, UserID, Entry))
      Found << Entry;
  }
  ::close(RootFd);
  return Found;
}

QStringList StatusThread_Linux::SSHProgramsOnPath()
{
  QStringList Folders = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
  Folders << QStringLiteral("/usr/local/bin") << QStringLiteral("/usr/bin") << QStringLiteral("/bin");
  QStringList Programs;
  for (const QString& F : Folders)
    if (F.startsWith(u'/') && !Programs.contains(F + QStringLiteral("/ssh")))
      Programs << F + QStringLiteral("/ssh");
  return Programs;
}

// An inotify watch: a program file (opened), or a folder where its program may appear.
struct StatusThread_Linux::TSSHClientScan::TWatch
{
  int Descriptor;
  QByteArray Folder;
  QByteArray Name; // the program's file name in Folder; empty for a watch of the file itself
};

StatusThread_Linux::TSSHClientScan::TSSHClientScan(const QString& ProcRoot, qint64 UserID, const QStringList& Programs)
    : FUserID(UserID < 0 ? qint64(::getuid()) : UserID)
{
  FRootFd = OpenFolder(ProcRoot);
  if (FRootFd >= 0) {
    FLoadFd = ::openat(FRootFd, "loadavg", O_RDONLY | O_CLOEXEC);
    FStatFd = ::openat(FRootFd, "stat", O_RDONLY | O_CLOEXEC);
    bool Ok = false;
    const qint64 Max = ReadWholeFileAt(FRootFd, "sys/kernel/pid_max").trimmed().toLongLong(&Ok);
    if (Ok && Max > 0)
      FMaxPID = Max;
  }
  FNotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FNotifyFd < 0)
    return;
  for (const QString& P : Programs) {
    const QByteArray Path = QFile::encodeName(P);
    const qsizetype Slash = Path.lastIndexOf('/');
    if (Slash < 0)
      continue;
    const QByteArray Folder = Slash == 0 ? QByteArray("/") : Path.left(Slash);
    // A program installed or replaced later is watched from then on.
    const int Fd = ::inotify_add_watch(FNotifyFd, Folder.constData(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    if (Fd >= 0)
      FWatches << TWatch{Fd, Folder, Path.mid(Slash + 1)};
    Watch(Path);
  }
}

StatusThread_Linux::TSSHClientScan::~TSSHClientScan()
{
  for (const int Fd : {FRootFd, FNotifyFd, FLoadFd, FStatFd})
    if (Fd >= 0)
      ::close(Fd);
}

void StatusThread_Linux::TSSHClientScan::Watch(const QByteArray& Program)
{
  if (FNotifyFd < 0)
    return;
  const int Fd = ::inotify_add_watch(FNotifyFd, Program.constData(), IN_OPEN);
  if (Fd < 0)
    return;
  for (const TWatch& W : FWatches)
    if (W.Descriptor == Fd && W.Name.isEmpty())
      return;
  FWatches << TWatch{Fd, Program, {}};
}

bool StatusThread_Linux::TSSHClientScan::ProgramsOpened()
{
  bool Opened = false;
  alignas(inotify_event) char Buffer[4096];
  for (;;) {
    const ssize_t N = ::read(FNotifyFd, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      break;
    for (ssize_t At = 0; At + ssize_t(sizeof(inotify_event)) <= N;) {
      const auto* E = reinterpret_cast<const inotify_event*>(Buffer + At);
      At += ssize_t(sizeof(inotify_event)) + ssize_t(E->len);
      if (E->mask & (IN_OPEN | IN_Q_OVERFLOW))
        Opened = true;
      if (E->mask & IN_IGNORED)
        FWatches.removeIf([&](const TWatch& W) { return W.Descriptor == E->wd; });
      if (!(E->mask & (IN_CREATE | IN_MOVED_TO)) || E->len == 0)
        continue;
      const QByteArray Name(E->name);
      for (qsizetype I = 0; I < FWatches.size(); ++I) {
        const TWatch W = FWatches[I];
        if (W.Descriptor == E->wd && W.Name == Name) {
          Watch(W.Folder + (W.Folder.endsWith('/') ? "" : "/") + Name);
          Opened = true;
        }
      }
    }
  }
  return Opened;
}

qint64 StatusThread_Linux::TSSHClientScan::LastProcessID()
{
  // "0.02 0.05 0.01 1/234 5678": the last number is the id handed out last.
  char Text[256];
  const ssize_t N = FLoadFd < 0 ? -1 : ::pread(FLoadFd, Text, sizeof Text - 1, 0);
  if (N <= 0)
    return -1;
  QByteArrayView Line(Text, N);
  while (!Line.isEmpty() && (Line.back() == '\n' || Line.back() == ' '))
    Line.chop(1);
  const qsizetype Blank = Line.lastIndexOf(' ');
  bool Ok = false;
  const qint64 PID = Line.sliced(Blank + 1).toLongLong(&Ok);
  return Ok && PID >= 0 ? PID : -1;
}

bool StatusThread_Linux::TSSHClientScan::ReadClient(qint32 PID, TMountedShare& Entry)
{
  QByteArray Exe;
  if (!ReadSSHClient(FRootFd, PID, FUserID, Entry, &Exe))
    return false;
  if (Exe.endsWith(" (deleted)"))
    Exe.chop(10);
  Watch(Exe); // a client program off the path
  return true;
}

void StatusThread_Linux::TSSHClientScan::ReadAll()
{
  ++FFullPasses;
  FClients.clear();
  const QList<qint32> PIDs = ProcessIDs(FRootFd);
  FProcessCount = PIDs.size();
  for (const qint32 PID : PIDs) {
    TMountedShare Entry;
    if (ReadClient(PID, Entry))
      FClients << Entry;
  }
}

qint64 StatusThread_Linux::TSSHClientScan::ForkCount()
{
  // The "processes" line of /proc/stat: processes and threads made since boot.
  char Text[16384];
  const ssize_t N = FStatFd < 0 ? -1 : ::pread(FStatFd, Text, sizeof Text, 0);
  if (N <= 0)
    return -1;
  const QByteArrayView All(Text, N);
  const qsizetype At = All.indexOf("\nprocesses ");
  if (At < 0)
    return -1;
  qint64 Count = 0;
  qsizetype I = At + 11;
  if (I >= N || All[I] < '0' || All[I] > '9')
    return -1;
  for (; I < N && All[I] >= '0' && All[I] <= '9'; ++I)
    Count = Count * 10 + (All[I] - '0');
  return Count;
}

void StatusThread_Linux::TSSHClientScan::AddClient(const TMountedShare& Entry)
{
  const auto At = std::lower_bound(FClients.begin(), FClients.end(), Entry.PID,
                                   [](const TMountedShare& C, qint32 P) { return C.PID < P; });
  FClients.insert(At, Entry);
}

TMountedShares StatusThread_Linux::TSSHClientScan::List()
{
  if (FRootFd < 0)
    return {};
  if (FNotifyFd < 0 || ProgramsOpened())
    FReadAllPasses = 2;
  // Read before the processes, so that those made meanwhile count as new next time.
  const qint64 Forks = ForkCount();
  const qint64 Last = LastProcessID();
  const qint64 Made = Last - FLastPID;
  // New ids: those after the last one of the previous pass, up to the last one now, where
  // the ids may have started again from the bottom (Made < 0) meanwhile. Once about a whole
  // round of ids was handed out, any id may be a new process.
  const bool Round = Forks < 0 || FForks < 0 || Forks - FForks >= FMaxPID / 2;
  const auto New = [&](qint64 PID) {
    return Made >= 0 ? PID > FLastPID && PID <= Last : PID > FLastPID || PID <= Last;
  };
  if (FReadAllPasses > 0 || Last < 0 || FLastPID < 0 || Round) {
    FReadAllPasses = std::max(FReadAllPasses - 1, 0);
    ReadAll();
  } else if (Made != 0 || !FClients.isEmpty()) {
    // A known client whose id is among the new ones is read again below.
    FClients.removeIf([&](const TMountedShare& C) {
      if (New(C.PID))
        return true;
      char Link[PATH_MAX];
      const ssize_t N = ::readlinkat(FRootFd, (QByteArray::number(C.PID) + "/exe").constData(), Link, sizeof Link);
      return N <= 0 || N == ssize_t(sizeof Link) || !IsSSHProgram(QByteArrayView(Link, N));
    });
    // Probing an id that is gone costs about what four entries of the folder's list do:
    // many new ids (most of them gone again on a busy machine) are looked up in that list.
    if (Made >= 0 && Made <= std::max<qint64>(FProcessCount / 4, 16)) {
      for (qint64 PID = FLastPID + 1; PID <= Last; ++PID)
        if (TMountedShare Entry; ReadClient(qint32(PID), Entry))
          AddClient(Entry);
    } else {
      const QList<qint32> PIDs = ProcessIDs(FRootFd);
      FProcessCount = PIDs.size();
      for (const qint32 PID : PIDs)
        if (TMountedShare Entry; New(PID) && ReadClient(PID, Entry))
          AddClient(Entry);
    }
  }
  FLastPID = Last;
  FForks = Forks;
  return FClients;
}

TMountedShares ListSSHProcesses()
{
  if (BuildToolForm() == TToolForm::MacOS)
    return StatusThread_macOS::ListSSHProcesses();
  // One scan for the whole program, kept from pass to pass.
  static QMutex Lock;
  QMutexLocker L(&Lock);
  static StatusThread_Linux::TSSHClientScan Scan;
  return Scan.List();
}

// ---- Volumes and status blocks ----

bool MountedShareFromEntry(const MountEntry& Entry, bool RawDumps, TMountedShare& Share, QString& Block)
{
  // Local volumes and automounter maps belong to no server; for them Share and Block stay
  // untouched.
  if (Entry.Local || Entry.From.startsWith(QLatin1String("map ")))
    return false;
  // Looks at the raw name, because the scheme is cut off below.
  const bool IsFTP = Entry.From.startsWith(QLatin1String("ftp://"));
  const QString From = StripLabels(Entry.From);
  // From here the name is taken apart from the left: "//dom;me@nas:445/Data" gives user "me"
  // without the domain, path "/Data", port "445" and server "nas".
  const qsizetype Slashes = From.indexOf(QLatin1String("//"));
  QString Rest = Slashes < 0 ? From : From.mid(Slashes + 2);
  QString User;
  if (const qsizetype At = Rest.indexOf(u'@'); At >= 0) {
    User = Rest.left(At);
    if (const qsizetype Semi = User.indexOf(u';'); Semi >= 0)
      User = User.mid(Semi + 1);
    Rest = Rest.mid(At + 1);
  }
  User.remove(u':');
  QString Path;
  // The path has to go before the port is looked for, or a colon in a folder name could be taken
  // for the port. An NFS name such as "nas:/export" leaves "nas:" and so gives server "nas" with
  // an empty port.
  if (const qsizetype Slash = Rest.indexOf(u'/'); Slash >= 0) {
    // Decoded after the cut, so that an encoded slash cannot move it.
    Path = DecodePath(Rest.mid(Slash + 1));
    if (!Path.isEmpty())
      Path.prepend(u'/');
    Rest = Rest.left(Slash);
  } else {
    Path = QStringLiteral("/");
  }
  QString Port;
  if (const qsizetype Colon = Rest.indexOf(u':'); Colon >= 0) {
    Port = Rest.mid(Colon + 1);
    Rest = Rest.left(Colon);
  }
  const QString& FSType = Entry.FSType;
  // A file system that none of the tests below knows stays stUndefined, but its volume is still
  // reported. The ftp scheme takes precedence over the file system's name.
  TNetworkShareType Type = stUndefined;
  if (IsFTP)
    Type = stFTP;
  else if (FSType == QLatin1String("smbfs"))
    Type = stSMB;
  else if (FSType == QLatin1String("ftp"))
    Type = stFTP;
  else if (FSType == QLatin1String("nfs"))
    Type = stNFS;
  else if (FSType == QLatin1String("afpfs"))
    Type = stAFP;
  else if (FSType == QLatin1String("webdav"))
    Type = stWebDav;
  else if (FSType == QLatin1String("osxfuse") || FSType == QLatin1String("macfuse") || FSType == QLatin1String("sshfs"))
    Type = stSSHFS;

  Share = TMountedShare();
  Share.Server = Rest;
  Share.ShareType = Type;
  Share.Port = Port;
  Share.Path = Path;
  Share.User = User;
  Share.MountPoint = Entry.MountPoint;

  // This text also serves to detect changes, since run compares it with the last one; a change of
  // the mount flags alone is enough for a new report.
  Block = QStringLiteral(" -> Server     : ") + Rest + QStringLiteral(" (") + From +
          QStringLiteral(")\n    Port       : ") + (Port.isEmpty() ? QStringLiteral("(default)") : Port) +
          QStringLiteral("\n    Path       : ") + Path + QStringLiteral("\n    User       : ") +
          (User.isEmpty() ? QStringLiteral("(guest)") : User) + QStringLiteral("\n    Mountpoint : ") +
          Entry.MountPoint + QStringLiteral("\n    MountType  : ") + ShareTypeShortName(Type) + QStringLiteral(" (") +
          FSType + QStringLiteral(" - ") + QString::number(Entry.Flags) + QStringLiteral(")\n");
  if (RawDumps)
    Block += QStringLiteral("\n  RAW mntfromname : ") + Entry.From + QStringLiteral("\n  RAW mountpoint  : ") +
             Entry.MountPoint + QStringLiteral("\n  RAW fstypename  : ") + FSType + QStringLiteral("\n");
  return true;
}

namespace {

// The GVfs kinds that are shares, with the scheme of their address and the key that
// holds the server.
struct GVfsKind
{
  const char* Type;
  TNetworkShareType ShareType;
  const char* Scheme;
  const char* ServerKey;
};
constexpr GVfsKind GVfsKinds[] = {
    {"smb-share", stSMB, "smb", "server"}, {"afp-volume", stAFP, "afp", "host"}, {"nfs", stNFS, "nfs", "host"},
    {"dav", stWebDav, "dav", "host"},      {"davs", stWebDav, "davs", "host"},   {"ftp", stFTP, "ftp", "host"},
    {"ftps", stFTP, "ftps", "host"},       {"sftp", stSSHFS, "sftp", "host"},
};

} // namespace

bool MountedShareFromGVfs(const GVfsMount& Mount, bool RawDumps, TMountedShare& Share, QString& Block)
{
  const GVfsKind* Kind = nullptr;
  for (const GVfsKind& K : GVfsKinds)
    if (Mount.Type == QLatin1String(K.Type))
      Kind = &K;
  if (!Kind)
    return false;
  const auto Key = [&](const char* Name) { return Mount.Keys.value(QLatin1String(Name)); };
  // SMB and AFP mount one share or volume of the server; the others a folder of it.
  QString Path;
  if (Kind->ShareType == stSMB)
    Path = u'/' + Key("share");
  else if (Kind->ShareType == stAFP)
    Path = u'/' + Key("volume");
  else
    Path = Mount.Prefix.isEmpty() ? QStringLiteral("/") : Mount.Prefix;
  if (!Path.startsWith(u'/'))
    Path.prepend(u'/');
  QString Scheme = QLatin1String(Kind->Scheme);
  if (Kind->ShareType == stWebDav && Key("ssl") == QLatin1String("true"))
    Scheme = QStringLiteral("davs");

  Share = TMountedShare();
  Share.Server = StripLabels(Key(Kind->ServerKey));
  Share.ShareType = Kind->ShareType;
  Share.Port = Key("port");
  Share.Path = Path;
  Share.User = Key("user");
  // An FTP login given while mounting is not in the record; the mount's name says it
  // ("ftpuser on ftp.example.com:2121").
  if (Share.User.isEmpty() && Share.ShareType == stFTP) {
    const QString On =
        QStringLiteral(" on ") + Key(Kind->ServerKey) + (Share.Port.isEmpty() ? QString() : u':' + Share.Port);
    if (Mount.DisplayName.endsWith(On) && Mount.DisplayName.size() > On.size())
      Share.User = Mount.DisplayName.chopped(On.size());
  }
  Share.MountPoint = Mount.FusePath;
  Share.CoversSubfolders = true;

  // Shown as the address the mount was made from.
  const QString From = Scheme + QStringLiteral("://") + (Share.User.isEmpty() ? QString() : Share.User + u'@') +
                       Share.Server + (Share.Port.isEmpty() ? QString() : u':' + Share.Port) + Path;
  Block = QStringLiteral(" -> Server     : ") + Share.Server + QStringLiteral(" (") + From +
          QStringLiteral(")\n    Port       : ") + (Share.Port.isEmpty() ? QStringLiteral("(default)") : Share.Port) +
          QStringLiteral("\n    Path       : ") + Path + QStringLiteral("\n    User       : ") +
          (Share.User.isEmpty() ? QStringLiteral("(guest)") : Share.User) + QStringLiteral("\n    Mountpoint : ") +
          Share.MountPoint + QStringLiteral("\n    MountType  : ") + ShareTypeShortName(Share.ShareType) +
          QStringLiteral(" (gvfs ") + Mount.Type + QStringLiteral(" - 0)\n");
  if (RawDumps)
    Block += QStringLiteral("\n  RAW mntfromname : ") + Mount.StableName + QStringLiteral("\n  RAW mountpoint  : ") +
             Mount.FusePath + QStringLiteral("\n  RAW fstypename  : gvfs ") + Mount.Type + QStringLiteral("\n");
  return true;
}

QString SSHProcessBlock(const TMountedShare& Share)
{
  return QStringLiteral(" -> Server     : ") + Share.Server + QStringLiteral("\n    User       : ") + Share.User +
         QStringLiteral("\n    PID        : ") + QString::number(Share.PID) + QStringLiteral("\n    MountType  : SSH");
}

// ---- The thread ----

TStatusThread::TStatusThread(bool CreateSuspended, TStatusThreadTools* Tools)
    : FTools(Tools ? *Tools : SystemStatusThreadTools())
{
  // Takes effect only when set before the thread starts.
  setStackSize(4194304);
  // The thread frees itself once it has ended.
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  // With CreateSuspended the caller has to call start(), and can set up the object before that.
  if (!CreateSuspended)
    start();
}

// Serves queued report calls for up to 10 seconds while the thread ends, then waits without a
// limit.
TStatusThread::~TStatusThread()
{
  // Destroying a running thread would abort the program.
  if (isRunning() && !StopAndWait(10000))
    wait();
}

bool TStatusThread::Stopping() const
{
  return isInterruptionRequested() || ApplicationTerminating();
}

// Runs in the thread that owns the object, while the status thread is blocked until it returns.
void TStatusThread::ShowStatus()
{
  if (Stopping() || !OnShowStatus)
    return;
  // The handler gets a copy and is called without the lock, so it can use the setters, which take
  // Lock themselves.
  QString Text;
  {
    QMutexLocker L(&Lock);
    Text = StatusText;
  }
  OnShowStatus(Text);
}

void TStatusThread::ClearStatus()
{
  QMutexLocker L(&Lock);
  // Any status that is not empty then differs from StatusText, so the next pass reports it again
  // even if nothing changed.
  StatusText.clear();
}

void TStatusThread::SetIntervalMS(qint64 Value)
{
  QMutexLocker L(&Lock);
  IntervalMS = Value;
}

void TStatusThread::SetRawDumps(bool Value)
{
  QMutexLocker L(&Lock);
  RawDumps = Value;
}

// Nothing in run sets the flag back. Until a caller does, every pass reports and WaitForNextRound
// returns at once.
void TStatusThread::SetForcedUpdate(bool Value)
{
  QMutexLocker L(&Lock);
  ForcedUpdate = Value;
  if (Value)
    FWakeUp.wakeAll();
}

void TStatusThread::SetGetNetworkInfo(bool Value, bool ResetGateway)
{
  QMutexLocker L(&Lock);
  // Done under the same lock as the request, so the thread cannot see one without the other. The
  // next check then hands the zero values on as the previous gateway.
  if (ResetGateway) {
    GatewayIP = ZeroIP;
    GatewayMAC = ZeroMAC;
  }
  GetNetworkInfo = Value;
  if (Value)
    FWakeUp.wakeAll();
}

// Takes effect with the next pass and does not wake the thread. While scanning is off, the last
// scanned status stays in use.
void TStatusThread::SetScanMounts(bool Value)
{
  QMutexLocker L(&Lock);
  ScanMounts = Value;
}

void TStatusThread::SetWatchedServers(const QString& Servers)
{
  QMutexLocker L(&Lock);
  WatchedServers = Servers;
  // The old answers belong to the old list of servers.
  AnsweringServers.clear();
}

void TStatusThread::SetNetworkActive(bool Value)
{
  QMutexLocker L(&Lock);
  NetworkActive = Value;
}

// The values last until the next network check, which replaces them with the gateway known up to
// then.
void TStatusThread::SetPreviousGateway(const QString& IP, const QString& MAC)
{
  QMutexLocker L(&Lock);
  PreviousGatewayIP = IP;
  PreviousGatewayMAC = MAC;
}

bool TStatusThread::ReadNetworkActive() const
{
  QMutexLocker L(&Lock);
  return NetworkActive;
}

// Has to be called in the thread that owns the object, because Qt delivers posted events only
// there.
bool TStatusThread::StopAndWait(int TimeoutMS)
{
  requestInterruption();
  {
    // WaitForNextRound tests for a stop while it holds Lock. Signalling under the same lock keeps
    // the signal from falling between that test and the wait, where it would be lost.
    QMutexLocker L(&Lock);
    FWakeUp.wakeAll();
  }
  const QDeadlineTimer Deadline(std::max(TimeoutMS, 0));
  // Waits in slices of 10 ms to serve queued calls in between. Even a timeout of 0 gets one such
  // slice.
  while (!wait(QDeadlineTimer(10))) {
    // A report call that is already queued would keep the thread blocked for ever once the
    // GUI loop has stopped: serve it here (ShowStatus does nothing while stopping).
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (Deadline.hasExpired())
      return false;
  }
  return true;
}

TMountedShares TStatusThread::ScanInto(QString& Status, bool Raw, bool Fresh)
{
  Status.clear();
  TMountedShares Found = FTools.ListSSHProcesses();
  for (const TMountedShare& S : Found) {
    if (!Status.isEmpty())
      Status += QStringLiteral("\n\n");
    Status += SSHProcessBlock(S);
  }
  for (const MountEntry& E : Fresh ? Mounts().Read() : Mounts().Current()) {
    TMountedShare S;
    QString Block;
    if (!MountedShareFromEntry(E, Raw, S, Block))
      continue;
    Found << S;
    if (!Status.isEmpty())
      Status += QStringLiteral("\n\n");
    Status += Block;
  }
  // The session's GVfs mounts come after the kernel's, in the daemon's order. Like the
  // kernel's table, a timed pass asks the daemon only after it announced a change; a pass
  // asked for asks it in any case.
  for (const GVfsMount& M : Fresh ? GVfsMounts().Read() : GVfsMounts().Current()) {
    TMountedShare S;
    QString Block;
    if (!MountedShareFromGVfs(M, Raw, S, Block))
      continue;
    Found << S;
    if (!Status.isEmpty())
      Status += QStringLiteral("\n\n");
    Status += Block;
  }
  return Found;
}

void TStatusThread::ScanMountedShares(QString& Status, bool Fresh)
{
  bool Raw;
  {
    QMutexLocker L(&Lock);
    Raw = RawDumps;
  }
  const TMountedShares Found = ScanInto(Status, Raw, Fresh);
  QMutexLocker L(&Lock);
  MountedShares = Found;
}

// Returns the lines whose host answered, in their old order: of "nas" and "pi" with only "pi"
// answering, "pi" remains. A stop request ends the list early with the answers found so far.
QString TStatusThread::PingList(const QString& Watched)
{
  QString Answering;
  const QString List = TrimControl(Watched);
  if (List.isEmpty())
    return Answering;
  for (const QString& Line : List.split(u'\n')) {
    if (Stopping())
      break;
    const QString Host = TrimControl(Line);
    if (Host.isEmpty() || !FTools.Ping(Host, 1, 1))
      continue;
    if (!Answering.isEmpty())
      Answering += u'\n';
    Answering += Line;
  }
  return TrimControl(Answering);
}

bool TStatusThread::PingWatchedServers()
{
  QString Watched;
  {
    QMutexLocker L(&Lock);
    // Cleared before the pings, so nobody reads old answers while they run.
    AnsweringServers.clear();
    Watched = WatchedServers;
  }
  const QString Answering = PingList(Watched);
  QMutexLocker L(&Lock);
  AnsweringServers = Answering;
  return !Answering.isEmpty();
}

void TStatusThread::WaitForNextRound()
{
  // Lock is let go while the wait blocks; every request that ends it signals FWakeUp.
  QMutexLocker L(&Lock);
  // Uses the monotonic clock, so setting the system time neither shortens nor lengthens the wait.
  const qint64 Deadline = SystemClock().MonotonicMS() + IntervalMS;
  for (;;) {
    const qint64 Left = Deadline - SystemClock().MonotonicMS();
    // Tested before the first wait as well, so a request made during the pass is not slept over.
    // The loop is needed because a wait may end without any of these being true.
    if (Left <= 0 || Stopping() || ForcedUpdate || GetNetworkInfo)
      return;
    SystemClock().WaitOn(FWakeUp, Lock, Left);
  }
}

void TStatusThread::run()
{
  QString Status; // kept from pass to pass
  {
    QMutexLocker L(&Lock);
    ServersAnswered = false;
  }
  while (!Stopping()) {
    bool Scan, NetInfo, Forced, Raw;
    QString Watched;
    {
      QMutexLocker L(&Lock);
      Scan = ScanMounts;
      NetInfo = GetNetworkInfo;
      Forced = ForcedUpdate;
      Raw = RawDumps;
      Watched = WatchedServers;
    }
    TMountedShares Found;
    const qint64 ScanStarted = SystemClock().MonotonicMS();
    if (Scan)
      Found = ScanInto(Status, Raw, Forced || NetInfo);

    QString IP, MAC;
    bool Active = false;
    const auto ReadNetwork = [&] {
      IP = FTools.GetDefaultGateway();
      Active = FTools.IsNetworkActive();
      MAC = Active ? FTools.GetMACAddress(IP, true) : ZeroMAC;
    };
    if (NetInfo)
      ReadNetwork();
    const QString Answering = PingList(Watched);

    bool Report;
    {
      QMutexLocker L(&Lock);
      // A network check asked for while this pass ran is served before the report, whose
      // handler takes the request as answered.
      if (!NetInfo && GetNetworkInfo) {
        L.unlock();
        ReadNetwork();
        NetInfo = true;
        L.relock();
      }
      if (Scan) {
        MountedShares = Found;
        ScanStartedMS = ScanStarted;
      }
      if (NetInfo) {
        PreviousGatewayIP = GatewayIP;
        PreviousGatewayMAC = GatewayMAC;
        GatewayIP = IP;
        NetworkActive = Active;
        GatewayMAC = MAC;
      }
      AnsweringServers = Answering;
      ServersAnswered = !Answering.isEmpty();
      Report = Status != StatusText || GetNetworkInfo || ForcedUpdate || ServersAnswered;
      if (Report)
        StatusText = Status;
    }
    // Never block in the report call once the program is on its way out.
    if (Report && !Stopping())
      QMetaObject::invokeMethod(
          this, [this] { ShowStatus(); }, Qt::BlockingQueuedConnection);
    WaitForNextRound();
  }
}
