/*
 * Runs tools to their end, starts servers in the background, and finds and stops processes by what
 * /proc tells of them. A server goes through StartServerProcess, then WaitForLoopbackServer, and
 * ends in StopServerProcess, which collects its descendants and hands them to StopProcesses.
 * AllProcesses reads a fresh list on each call, and a pid in a result may have ended by the time
 * it is used. Making accounts and handing files over to them needs root.
 */
#include "harness/ServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool ProcessAlive(qint64 Pid)
{
  // Signal 0 sends nothing and only asks whether the pid can be signalled; a process this one may
  // not signal counts as gone too.
  if (::kill(pid_t(Pid), 0) != 0)
    return false;
  // A zombie is gone for our purposes.
  QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!Stat.open(QIODevice::ReadOnly))
    return false;
  const QByteArray S = Stat.readAll();
  // The name field stands in parentheses and may itself hold blanks and parentheses, so the last
  // one counts: in "12 (a) b) Z 1" the state Z is two characters after it.
  const qsizetype Close = S.lastIndexOf(')');
  return Close < 0 || S.mid(Close + 2, 1) != "Z";
}

// (pid, parent pid, uid) of every process.
struct ProcInfo
{
  qint64 Pid, Parent;
  uint Uid;
};

QList<ProcInfo> AllProcesses()
{
  QList<ProcInfo> List;
  for (const QString& Name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool Ok = false;
    const qint64 Pid = Name.toLongLong(&Ok);
    if (!Ok)
      continue;
    QFile Status(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!Status.open(QIODevice::ReadOnly))
      continue;
    ProcInfo Info{Pid, -1, uint(-1)};
    // The Uid line holds four ids, the real one first: "Uid: 1000 0 0 0" gives 1000.
    for (const QByteArray& Line : Status.readAll().split('\n')) {
      if (Line.startsWith("PPid:"))
        Info.Parent = Line.mid(5).trimmed().toLongLong();
      else if (Line.startsWith("Uid:"))
        Info.Uid = Line.mid(4).simplified().split(' ').value(0).toUInt();
    }
    List << Info;
  }
  return List;
}

} // namespace

// Returns the exit code, or -1 when the program does not start, does not end in time or crashes.
// Output receives standard output and standard error mixed.
int RunHarnessTool(const QString& Program, const QStringList& Arguments, const QByteArray& Input, QByteArray* Output,
                   int TimeoutMS, const QMap<QString, QString>& Environment)
{
  QProcess P;
  P.setProcessChannelMode(QProcess::MergedChannels);
  if (!Environment.isEmpty()) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (auto It = Environment.cbegin(); It != Environment.cend(); ++It)
      Env.insert(It.key(), It.value());
    P.setProcessEnvironment(Env);
  }
  P.start(Program, Arguments);
  if (!P.waitForStarted(10000))
    return -1;
  if (!Input.isEmpty())
    P.write(Input);
  P.closeWriteChannel();
  if (!P.waitForFinished(TimeoutMS)) {
    P.kill();
    P.waitForFinished(2000);
    // What it said before it hung tells where.
    if (Output)
      *Output = P.readAll();
    return -1;
  }
  if (Output)
    *Output = P.readAll();
  return P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
}

QList<qint64> DescendantProcesses(qint64 Pid)
{
  const QList<ProcInfo> All = AllProcesses();
  QList<qint64> Found{Pid};
  // Found grows while it is walked, so children of children are reached: with 11 under 10 and 12
  // under 11 it goes from 10 to 10, 11 and then 10, 11, 12. The start pid is dropped at the end.
  for (qsizetype i = 0; i < Found.size(); ++i)
    for (const ProcInfo& P : All)
      if (P.Parent == Found[i] && !Found.contains(P.Pid))
        Found << P.Pid;
  Found.removeFirst();
  return Found;
}

void StopProcesses(const QList<qint64>& Pids, int TimeoutMS)
{
  // kill takes 0 and negative pids as groups of processes and 1 is init, so none of these is
  // signalled.
  for (qint64 Pid : Pids)
    if (Pid > 1)
      ::kill(pid_t(Pid), SIGTERM);
  const QDeadlineTimer Deadline(TimeoutMS);
  for (;;) {
    bool Any = false;
    for (qint64 Pid : Pids)
      Any = Any || (Pid > 1 && ProcessAlive(Pid));
    if (!Any)
      return;
    if (Deadline.hasExpired())
      break;
    QThread::msleep(50);
  }
  for (qint64 Pid : Pids)
    if (Pid > 1 && ProcessAlive(Pid))
      ::kill(pid_t(Pid), SIGKILL);
}

QList<qint64> ProcessesOfUser(uint Uid)
{
  QList<qint64> Pids;
  for (const ProcInfo& P : AllProcesses())
    if (P.Uid == Uid)
      Pids << P.Pid;
  return Pids;
}

QList<qint64> ProcessesWithArgument(const QString& Fragment)
{
  QList<qint64> Pids;
  const QByteArray Wanted = Fragment.toUtf8();
  for (const ProcInfo& P : AllProcesses()) {
    QFile CmdLine(QStringLiteral("/proc/%1/cmdline").arg(P.Pid));
    if (!CmdLine.open(QIODevice::ReadOnly))
      continue;
    // Arguments in cmdline are separated by zero bytes, and Fragment has to lie within one of
    // them. An empty Fragment would match every process read, so it must hold text.
    for (const QByteArray& Arg : CmdLine.readAll().split('\0'))
      if (Arg.contains(Wanted)) {
        Pids << P.Pid;
        break;
      }
  }
  return Pids;
}

QString RandomHarnessName(int Length)
{
  static const char Chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  QString S;
  for (int i = 0; i < Length; ++i)
    S += QChar(Chars[QRandomGenerator::global()->bounded(36)]);
  return S;
}

bool AddHarnessUser(QString& User, const QStringList& Options, HarnessAccount& Account, QString& Error)
{
  QByteArray Out;
  for (int Try = 0; Try < 20; ++Try) {
    // User is changed in place when the name is taken; other failures are tried again with the
    // same name.
    const int Status = RunHarnessTool(QStringLiteral("useradd"), Options + QStringList{User}, {}, &Out);
    if (Status == 0) {
      const passwd* Pw = ::getpwnam(User.toUtf8().constData());
      if (!Pw) {
        RemoveHarnessUser(User);
        Error = QStringLiteral("new user not found");
        return false;
      }
      // getpwnam returns storage that a later call may overwrite, so the values are copied out.
      Account = {Pw->pw_uid, Pw->pw_gid, QFile::decodeName(Pw->pw_dir)};
      return true;
    }
    if (Status == 9) // name taken: try another
      User = QStringLiteral("vlkt") + RandomHarnessName(8);
    QThread::msleep(100);
  }
  Error = QStringLiteral("useradd failed: ") + QString::fromUtf8(Out);
  return false;
}

void RemoveHarnessUser(const QString& User)
{
  for (int Try = 0; Try < 20; ++Try) {
    // Any other status, also -1 for a userdel that hung, leads to another try, 20 in all.
    const int Status = RunHarnessTool(QStringLiteral("userdel"), {"-r", "-f", User});
    // 0 done, 12 home folder could not be removed fully, 6 no such user (mail spool missing is only a warning)
    if (Status == 0 || Status == 12 || Status == 6)
      break;
    QThread::msleep(100);
  }
}

quint16 FreeLoopbackPort()
{
  QTcpServer Probe;
  if (!Probe.listen(QHostAddress::LocalHost, 0))
    return 0;
  // The probe closes on return, so the port is free but not reserved; 0 stands for no port.
  return Probe.serverPort();
}

bool WriteHarnessFile(const QString& Path, const QByteArray& Content, QFile::Permissions Perms)
{
  QFile F(Path);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Content) != Content.size())
    return false;
  F.close();
  return F.setPermissions(Perms);
}

bool WriteUserOwnedFile(const HarnessAccount& Account, const QString& Relative, const QByteArray& Content,
                        QFile::Permissions Perms)
{
  const QString Home = QDir::cleanPath(Account.Home);
  const QString Path = QDir::cleanPath(Home + u'/' + Relative);
  // cleanPath has resolved the dots: home /home/a with "../b" gives /home/b, which is refused.
  if (!Path.startsWith(Home + u'/'))
    return false;
  const QString Folder = QFileInfo(Path).path();
  if (!QDir().mkpath(Folder))
    return false;
  // Folders made by root would stay root's, so each level below the home is handed over: for
  // .x/y/file first y, then .x, and the home itself is left alone.
  for (QString F = Folder; F.size() > Home.size(); F = QFileInfo(F).path())
    if (::chown(QFile::encodeName(F).constData(), Account.Uid, Account.Gid) != 0)
      return false;
  return WriteHarnessFile(Path, Content, Perms) &&
         ::chown(QFile::encodeName(Path).constData(), Account.Uid, Account.Gid) == 0;
}

std::unique_ptr<QProcess> StartServerProcess(const QString& Program, const QStringList& Arguments,
                                             const QString& ErrorFile, const QMap<QString, QString>& Environment)
{
  auto Server = std::make_unique<QProcess>();
  if (!Environment.isEmpty()) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    for (auto It = Environment.cbegin(); It != Environment.cend(); ++It)
      Env.insert(It.key(), It.value());
    Server->setProcessEnvironment(Env);
  }
  // In a session of its own: some servers signal their whole process group when they stop,
  // and the test must not be part of it.
  Server->setChildProcessModifier([] { ::setsid(); });
  // No pipes are used, so a server cannot block on output that nobody reads.
  Server->setStandardInputFile(QProcess::nullDevice());
  Server->setStandardOutputFile(QProcess::nullDevice());
  Server->setStandardErrorFile(ErrorFile);
  Server->start(Program, Arguments);
  if (!Server->waitForStarted(5000))
    return nullptr;
  return Server;
}

bool WaitForLoopbackServer(QProcess& Server, quint16 Port, const std::function<bool(QTcpSocket&)>& Ready, int TimeoutMS)
{
  const QDeadlineTimer Deadline(TimeoutMS);
  while (!Deadline.hasExpired() && Server.state() == QProcess::Running) {
    QTcpSocket Probe;
    Probe.connectToHost(QHostAddress::LocalHost, Port);
    if (Probe.waitForConnected(200) && (!Ready || Ready(Probe))) {
      Probe.abort();
      return true;
    }
    QThread::msleep(50);
  }
  return false;
}

void StopServerProcess(std::unique_ptr<QProcess>& Server)
{
  if (!Server)
    return;
  const qint64 Pid = Server->processId();
  if (Pid > 1) {
    // Descendants go first, while their parent links still lead to Pid; once the parent has ended
    // they belong to another process.
    StopProcesses(DescendantProcesses(Pid));
    ::kill(pid_t(Pid), SIGTERM);
    if (!Server->waitForFinished(3000)) {
      ::kill(pid_t(Pid), SIGKILL);
      Server->waitForFinished(2000);
    }
  }
  Server.reset();
}
