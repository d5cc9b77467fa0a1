/*
 * Runs smbd on the loopback interface with an account, a configuration and state folders made for
 * this object. Start makes the folders, then the system account, then the daemon; StartDaemon
 * writes smb.conf, gives the account its Samba password and waits until the port answers. The path
 * of smb.conf also serves to find helper processes that have left smbd's process tree. Teardown
 * goes the other way: daemon, the account's processes, the account, and last the folder with FDir.
 */
#include "harness/SambaServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

#include "harness/ServerProcess.h"

namespace {

// The first seven are paths the [global] section uses and the last three are share folders; a
// folder added to the configuration needs its entry here.
const char* const Folders[] = {"private", "lock", "state", "cache",  "pid",
                               "ncalrpc", "log",  "team",  "backup", "public"};

} // namespace

// FUser is a first proposal, vlkt and 8 random characters; AddHarnessUser replaces it when the
// name is taken.
SambaServer::SambaServer(const QString& Password)
    // Straight under /tmp: the user's own server process must reach the folder, and a test's
    // temporary folder is its owner's only.
    : FDir(std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/velkaro-samba-XXXXXX"))),
      FUser(QStringLiteral("vlkt") + RandomHarnessName(8)),
      FPassword(Password.isEmpty() ? QStringLiteral(" p@ss:w/rd %x") + RandomHarnessName(4) : Password)
{
}

SambaServer::~SambaServer()
{
  StopDaemon();
  // FUid is 0 until CreateUser succeeds, and 0 is root, whose processes must not be stopped. This
  // runs before the account goes, since its uid could be given out again afterwards.
  if (FUserCreated && FUid != 0)
    StopProcesses(ProcessesOfUser(FUid));
  RemoveUser();
}

QStringList SambaServer::ShareNames() const
{
  return {QStringLiteral("Team Files"), QStringLiteral("backup")};
}

qint64 SambaServer::Pid() const
{
  return FDaemon ? FDaemon->processId() : 0;
}

QString SambaServer::Folder() const
{
  return FDir->path();
}

QString SambaServer::GuestFolder() const
{
  return FDir->filePath(QStringLiteral("public"));
}

QString SambaServer::ConfigFile() const
{
  return FDir->filePath(QStringLiteral("smb.conf"));
}

QString SambaServer::LogText() const
{
  QString Text;
  // smbd names its logs after the client machine (%m in the log file setting), so the folder is
  // listed rather than one fixed name read.
  for (const QString& Name : QDir(FDir->filePath(QStringLiteral("log"))).entryList(QDir::Files)) {
    QFile F(FDir->filePath(QStringLiteral("log/") + Name));
    if (F.open(QIODevice::ReadOnly))
      Text += Name + QStringLiteral(":\n") + QString::fromUtf8(F.readAll());
  }
  QFile Err(FDir->filePath(QStringLiteral("smbd.stderr")));
  if (Err.open(QIODevice::ReadOnly))
    Text += QStringLiteral("stderr:\n") + QString::fromUtf8(Err.readAll());
  return Text;
}

bool SambaServer::Start()
{
  if (::geteuid() != 0) {
    FError = QStringLiteral("smbd with a throw-away user needs root");
    return false;
  }
  if (!QFileInfo(QStringLiteral("/usr/sbin/smbd")).isFile() ||
      !QFileInfo(QStringLiteral("/usr/bin/smbpasswd")).isFile()) {
    FError = QStringLiteral("Samba (smbd, smbpasswd) is not installed");
    return false;
  }
  // The user's own server process reads the share folders.
  if (!FDir->isValid() || !QFile::setPermissions(FDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                   QFile::ReadOther | QFile::ExeOther)) {
    FError = QStringLiteral("no temporary folder");
    return false;
  }
  for (const char* F : Folders)
    if (!QDir().mkpath(FDir->filePath(QLatin1String(F)))) {
      FError = QStringLiteral("could not make the server's folders");
      return false;
    }
  // The account comes first: its name may still change in there, and the configuration and
  // smbpasswd need the final one.
  return CreateUser() && StartDaemon();
}

bool SambaServer::CreateUser()
{
  HarnessAccount Account;
  if (!AddHarnessUser(FUser, {"-M", "-s", "/usr/sbin/nologin"}, Account, FError))
    return false;
  // Set only for an account made here, so RemoveUser never deletes one that was there before.
  FUserCreated = true;
  FUid = Account.Uid;
  return true;
}

bool SambaServer::StartDaemon()
{
  const QDir D(FDir->path());
  const QString Shares = QStringLiteral("[%1]\n  path = %2\n  valid users = %3\n  read only = no\n"
                                        "[%4]\n  path = %5\n  valid users = %3\n")
                             .arg(ShareNames()[0], D.filePath(QStringLiteral("team")), FUser, ShareNames()[1],
                                  D.filePath(QStringLiteral("backup"))) +
                         (FGuestShare ? QStringLiteral("[%1]\n  path = %2\n  guest ok = yes\n  read only = yes\n")
                                            .arg(GuestShareName(), GuestFolder())
                                      : QString());
  // A port found free can be taken before smbd binds it, so a round in which smbd does not come up
  // is repeated with another port and a rewritten smb.conf, five rounds at most.
  for (int Try = 0; Try < 5; ++Try) {
    FPort = FStandardPort ? 445 : FreeLoopbackPort();
    if (FPort == 0)
      continue;
    // arg fills the placeholders by number and not by position, so FPort goes to %2 and the folder
    // to each %3. %m has no digit and reaches Samba as it is.
    const QString Global = QStringLiteral("[global]\n"
                                          "  workgroup = %1\n"
                                          "  server role = standalone server\n"
                                          "  smb ports = %2\n"
                                          "  interfaces = lo\n"
                                          "  bind interfaces only = yes\n"
                                          "  disable netbios = yes\n"
                                          "  load printers = no\n"
                                          "  printcap name = /dev/null\n"
                                          "  map to guest = %4\n"
                                          "  guest account = nobody\n"
                                          "  passdb backend = tdbsam:%3/private/passdb.tdb\n"
                                          "  private dir = %3/private\n"
                                          "  lock directory = %3/lock\n"
                                          "  state directory = %3/state\n"
                                          "  cache directory = %3/cache\n"
                                          "  pid directory = %3/pid\n"
                                          "  ncalrpc dir = %3/ncalrpc\n"
                                          "  log file = %3/log/%m.log\n")
                               .arg(Workgroup())
                               .arg(FPort)
                               .arg(FDir->path())
                               .arg(FGuestShare ? QStringLiteral("bad user") : QStringLiteral("never"));
    // The file must be there before smbpasswd runs, because -c points it to this server's
    // passdb.tdb instead of the machine's.
    if (!WriteHarnessFile(ConfigFile(), (Global + Shares).toUtf8(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
      FError = QStringLiteral("could not write the configuration");
      return false;
    }
    if (Try == 0) {
      // The Samba password of the account, twice on standard input.
      QByteArray Out;
      const QByteArray Twice = (FPassword + u'\n' + FPassword + u'\n').toUtf8();
      if (RunHarnessTool(QStringLiteral("/usr/bin/smbpasswd"), {"-c", ConfigFile(), "-s", "-a", FUser}, Twice, &Out) !=
          0) {
        FError = QStringLiteral("smbpasswd failed: ") + QString::fromUtf8(Out);
        return false;
      }
    }
    // --foreground keeps smbd the direct child, so FDaemon holds the pid of the server itself.
    FDaemon =
        StartServerProcess(QStringLiteral("/usr/sbin/smbd"), {"--foreground", "--no-process-group", "-s", ConfigFile()},
                           FDir->filePath(QStringLiteral("smbd.stderr")),
                           // The IPC share lives in the temporary folder, which the user must enter.
                           {{QStringLiteral("TMPDIR"), FDir->path()}});
    if (!FDaemon) {
      FError = QStringLiteral("smbd did not start");
      return false;
    }
    if (WaitForLoopbackServer(*FDaemon, FPort, {}, 15000))
      return true;
    FError = QStringLiteral("smbd did not come up: ") + LogText();
    StopDaemon();
    // Another round would meet the same port 445 again.
    if (FStandardPort)
      break;
  }
  return false;
}

void SambaServer::StopDaemon()
{
  // Descendants are found by their parent links, so this comes before the search by argument;
  // without a daemon the call does nothing.
  StopServerProcess(FDaemon);
  // smbd starts its RPC helpers on demand and they leave its process tree; they run
  // under this server's own configuration file.
  StopProcesses(ProcessesWithArgument(ConfigFile()));
}

void SambaServer::RemoveUser()
{
  if (!FUserCreated)
    return;
  RemoveHarnessUser(FUser);
  FUserCreated = false;
}
