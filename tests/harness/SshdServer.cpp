#include "harness/SshdServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

SshdServer::SshdServer(const QString& Password, const QString& Address)
    : FDir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velkaro-sshd-XXXXXX"))),
      FUser(QStringLiteral("vlkt") + RandomHarnessName(8)),
      FPassword(Password.isEmpty() ? QStringLiteral("pa$$ \"w\u00F6rd.x`") + RandomHarnessName(4) : Password),
      FAddress(Address)
{
}

// The daemon stops first so that no new session begins, then the account's remaining processes
// end, and the account goes last.
SshdServer::~SshdServer()
{
  StopDaemon();
  KillUserProcesses();
  RemoveUser();
}

qint64 SshdServer::Pid() const
{
  return FDaemon ? FDaemon->processId() : 0;
}
QString SshdServer::Folder() const
{
  return FDir->path();
}
QString SshdServer::PrivateKeyFile() const
{
  return FDir->filePath(QStringLiteral("id_ed25519"));
}
QString SshdServer::KnownHostsFile() const
{
  return FDir->filePath(QStringLiteral("known_hosts"));
}

QString SshdServer::HostKeyFingerprint() const
{
  QByteArray Print;
  if (RunHarnessTool(QStringLiteral("ssh-keygen"), {"-l", "-E", "sha256", "-f", KnownHostsFile()}, {}, &Print) != 0)
    return {};
  return QString::fromUtf8(Print).split(u' ').value(1);
}

QString SshdServer::LogText() const
{
  QFile F(FDir->filePath(QStringLiteral("sshd.log")));
  return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// The options form one comma-separated list, as sshfs takes after -o, so the folder's path must
// not contain a comma. With the key, BatchMode keeps the client from asking for a password;
// without it, keys are switched off so that a login has to use the password. Strict checking needs
// the known_hosts file that StartDaemon() writes.
QString SshdServer::ClientOptions(bool WithKey) const
{
  QStringList O{QStringLiteral("UserKnownHostsFile=") + KnownHostsFile(), QStringLiteral("StrictHostKeyChecking=yes")};
  if (WithKey)
    O << QStringLiteral("IdentityFile=") + PrivateKeyFile() << QStringLiteral("IdentitiesOnly=yes")
      << QStringLiteral("BatchMode=yes");
  else
    O << QStringLiteral("PubkeyAuthentication=no");
  return O.join(u',');
}

bool SshdServer::Start()
{
  if (::geteuid() != 0) {
    FError = QStringLiteral("sshd with a throw-away user needs root");
    return false;
  }
  if (!FDir->isValid()) {
    FError = QStringLiteral("no temporary folder");
    return false;
  }
  if (!QFile::exists(QStringLiteral("/usr/sbin/sshd")) || !QFile::exists(QStringLiteral("/usr/bin/ssh-keygen"))) {
    FError = QStringLiteral("OpenSSH server or ssh-keygen is not installed");
    return false;
  }
  return CreateUser() && StartDaemon();
}

bool SshdServer::CreateUser()
{
  HarnessAccount Account;
  if (!AddHarnessUser(FUser, {"-m", "-s", "/bin/bash"}, Account, FError))
    return false;
  FUserCreated = true;
  FUid = Account.Uid;
  FGid = Account.Gid;
  const uint Gid = Account.Gid;
  FHome = Account.Home;
  // The password goes through standard input only.
  QByteArray Out;
  int Status = -1;
  for (int Try = 0; Try < 20 && Status != 0; ++Try) {
    Status = RunHarnessTool(QStringLiteral("chpasswd"), {}, (FUser + u':' + FPassword + u'\n').toUtf8(), &Out);
    if (Status != 0)
      QThread::msleep(100);
  }
  if (Status != 0) {
    FError = QStringLiteral("chpasswd failed: ") + QString::fromUtf8(Out);
    return false;
  }
  if (RunHarnessTool(QStringLiteral("ssh-keygen"),
                     {"-q", "-t", "ed25519", "-N", "", "-C", FUser, "-f", PrivateKeyFile()}, {}, &Out) != 0) {
    FError = QStringLiteral("ssh-keygen failed: ") + QString::fromUtf8(Out);
    return false;
  }
  QFile Pub(PrivateKeyFile() + QStringLiteral(".pub"));
  if (!Pub.open(QIODevice::ReadOnly)) {
    FError = QStringLiteral("no public key");
    return false;
  }
  const QString SshDir = FHome + QStringLiteral("/.ssh");
  if (!QDir().mkpath(SshDir) ||
      !WriteHarnessFile(SshDir + QStringLiteral("/authorized_keys"), Pub.readAll(),
                        QFile::ReadOwner | QFile::WriteOwner) ||
      ::chown(QFile::encodeName(SshDir).constData(), FUid, Gid) != 0 ||
      ::chown(QFile::encodeName(SshDir + QStringLiteral("/authorized_keys")).constData(), FUid, Gid) != 0 ||
      !QFile::setPermissions(SshDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    FError = QStringLiteral("could not install the user's key");
    return false;
  }
  return true;
}

bool SshdServer::StartDaemon()
{
  QDir().mkpath(QStringLiteral("/run/sshd")); // privilege separation folder sshd insists on
  // Made once, before the loop: the key stays the same whichever port is used in the end.
  const QString HostKey = FDir->filePath(QStringLiteral("host_ed25519"));
  QByteArray Out;
  if (RunHarnessTool(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", HostKey}, {}, &Out) != 0) {
    FError = QStringLiteral("host key: ") + QString::fromUtf8(Out);
    return false;
  }
  QFile HostPub(HostKey + QStringLiteral(".pub"));
  if (!HostPub.open(QIODevice::ReadOnly)) {
    FError = QStringLiteral("no host public key");
    return false;
  }
  // The line holds the key type, the key and a comment; known_hosts needs the first two.
  const QList<QByteArray> KeyWords = HostPub.readAll().trimmed().split(' ');
  // A fixed port may be taken; a free one can be grabbed by someone else before sshd binds it.
  for (int Try = 0; Try < 5; ++Try) {
    FPort = FreeLoopbackPort();
    if (FPort == 0)
      continue;
    // An address that is not on an interface yet needs net.ipv4.ip_nonlocal_bind in its namespace.
    const QString Extra = FAddress.isEmpty() ? QString() : QStringLiteral("ListenAddress %1\n").arg(FAddress);
    // The first arg() fills in the port, the second the three texts in one pass. AllowUsers limits
    // logins to the throw-away account, and the high MaxStartups leaves room for many connections
    // that have not logged in yet.
    const QString Config = Extra + QStringLiteral("ListenAddress 127.0.0.1\n"
                                                  "Port %1\n"
                                                  "HostKey %2\n"
                                                  "PidFile %3\n"
                                                  "PasswordAuthentication yes\n"
                                                  "KbdInteractiveAuthentication no\n"
                                                  "PubkeyAuthentication yes\n"
                                                  "PermitRootLogin no\n"
                                                  "AllowUsers %4\n"
                                                  "UsePAM no\n"
                                                  "StrictModes no\n"
                                                  "UseDNS no\n"
                                                  "MaxStartups 50\n"
                                                  "LogLevel VERBOSE\n"
                                                  "Subsystem sftp internal-sftp\n")
                                       .arg(FPort)
                                       .arg(HostKey, FDir->filePath(QStringLiteral("sshd.pid")), FUser);
    const QString ConfigFile = FDir->filePath(QStringLiteral("sshd_config"));
    QByteArray Known;
    for (const QString& A : QStringList{QStringLiteral("127.0.0.1"), FAddress})
      if (!A.isEmpty())
        Known +=
            QStringLiteral("[%1]:%2 ").arg(A).arg(FPort).toUtf8() + KeyWords.value(0) + ' ' + KeyWords.value(1) + '\n';
    if (!WriteHarnessFile(ConfigFile, Config.toUtf8(), QFile::ReadOwner | QFile::WriteOwner) ||
        !WriteHarnessFile(KnownHostsFile(), Known, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther)) {
      FError = QStringLiteral("could not write the configuration");
      return false;
    }
    // With -D sshd stays the direct child, so its pid is the one SIGHUP must go to later. The -E
    // file is what LogText() reads.
    FDaemon = StartServerProcess(QStringLiteral("/usr/sbin/sshd"),
                                 {"-D", "-f", ConfigFile, "-E", FDir->filePath(QStringLiteral("sshd.log"))},
                                 FDir->filePath(QStringLiteral("sshd.stderr")));
    if (!FDaemon) {
      FError = QStringLiteral("sshd did not start");
      return false;
    }
    // Ready once it greets on its port.
    if (WaitForLoopbackServer(*FDaemon, FPort, [](QTcpSocket& Probe) {
          return Probe.waitForReadyRead(1000) && Probe.readAll().startsWith("SSH-");
        }))
      return true;
    // The log goes into the message before the next try, which starts sshd on another port.
    FError = QStringLiteral("sshd did not come up: ") + LogText();
    StopDaemon();
  }
  return false;
}

bool SshdServer::SetPasswordAuthentication(bool Allowed)
{
  const QString ConfigFile = FDir->filePath(QStringLiteral("sshd_config"));
  QFile F(ConfigFile);
  if (!FDaemon || !F.open(QIODevice::ReadOnly))
    return false;
  QByteArray Config = F.readAll();
  F.close();
  // Replaces the opposite value: with Allowed false, "PasswordAuthentication yes" becomes
  // "PasswordAuthentication no". If the wanted value is already there, the text stays as it is and
  // sshd is still restarted.
  Config.replace(QByteArray("PasswordAuthentication ") + (Allowed ? "no" : "yes"),
                 QByteArray("PasswordAuthentication ") + (Allowed ? "yes" : "no"));
  if (!WriteHarnessFile(ConfigFile, Config, QFile::ReadOwner | QFile::WriteOwner))
    return false;
  // On a hang-up sshd starts itself again with the same pid; it listens again once it logs so.
  const auto Listening = [this] { return LogText().count(QStringLiteral("Server listening on")); };
  // Counted before the signal, because the log already holds the lines of the first start. Only a
  // higher count shows that the new listener is up; a connection alone could still have reached
  // the old one.
  const qsizetype Before = Listening();
  if (::kill(pid_t(FDaemon->processId()), SIGHUP) != 0)
    return false;
  // Waits at most 100 times 50 ms, about five seconds.
  for (int i = 0; i < 100 && Listening() <= Before; ++i)
    QThread::msleep(50);
  return Listening() > Before && WaitForLoopbackServer(*FDaemon, FPort, [](QTcpSocket& Probe) {
           return Probe.waitForReadyRead(1000) && Probe.readAll().startsWith("SSH-");
         });
}

void SshdServer::StopDaemon()
{
  StopServerProcess(FDaemon);
}

void SshdServer::KillUserProcesses()
{
  // FUid is 0 until the account has been looked up, and 0 would select root's processes.
  if (!FUserCreated || FUid == 0)
    return;
  StopProcesses(ProcessesOfUser(FUid));
}

void SshdServer::RemoveUser()
{
  if (!FUserCreated)
    return;
  RemoveHarnessUser(FUser);
  // Makes a second call do nothing.
  FUserCreated = false;
}

bool SshdServer::WriteUserFile(const QString& Relative, const QByteArray& Content) const
{
  return WriteUserOwnedFile({FUid, FGid, FHome}, Relative, Content,
                            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}
