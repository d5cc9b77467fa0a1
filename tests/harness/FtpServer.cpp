/*
 * Sets up a local account and a vsftpd on the loopback that serves this account's home folder.
 * Start checks the machine, then CreateUser makes the account and sets its password, then
 * StartDaemon writes the configuration and tries ports until the server greets. The ids and home
 * that CreateUser stores are what WriteUserFile and the destructor work with. A failed step cleans
 * up nothing of the account; that is left to the destructor.
 */
#include "harness/FtpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <pwd.h>
#include <unistd.h>

#include "harness/ServerProcess.h"

FtpServer::FtpServer(const QString& Password)
    : FDir(std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/velkaro-ftp-XXXXXX"))),
      FUser(QStringLiteral("vlkt") + RandomHarnessName(8)),
      FPassword(Password.isEmpty() ? QStringLiteral("p@ss w:rd/#%x") + RandomHarnessName(4) : Password)
{
}

FtpServer::~FtpServer()
{
  // The daemon goes first, so that no new login starts a process while the user's are being
  // stopped. The uid test below keeps root's processes out of that sweep.
  StopServerProcess(FDaemon);
  if (FUserCreated && FUid != 0)
    StopProcesses(ProcessesOfUser(FUid));
  if (FUserCreated)
    RemoveHarnessUser(FUser);
}

qint64 FtpServer::Pid() const
{
  return FDaemon ? FDaemon->processId() : 0;
}

QString FtpServer::LogText() const
{
  QString Text;
  // A file that cannot be opened is left out, so the text may be empty. The second one holds the
  // output of the daemon process itself, which matters when it ends before it writes a log.
  for (const char* Name : {"vsftpd.log", "stderr"}) {
    QFile F(FDir->filePath(QLatin1String(Name)));
    if (F.open(QIODevice::ReadOnly))
      Text += QLatin1String(Name) + QStringLiteral(":\n") + QString::fromUtf8(F.readAll());
  }
  return Text;
}

bool FtpServer::Start()
{
  if (::geteuid() != 0) {
    FError = QStringLiteral("vsftpd with a throw-away user needs root");
    return false;
  }
  if (!QFileInfo(QStringLiteral("/usr/sbin/vsftpd")).isFile()) {
    FError = QStringLiteral("vsftpd is not installed");
    return false;
  }
  // vsftpd refuses a secure folder that others may write to.
  if (!FDir->isValid() || !QDir().mkpath(FDir->filePath(QStringLiteral("empty"))) ||
      !QFile::setPermissions(FDir->filePath(QStringLiteral("empty")),
                             QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther)) {
    FError = QStringLiteral("no temporary folder");
    return false;
  }
  // The daemon is tried only once the account and its password are in place.
  return CreateUser() && StartDaemon();
}

bool FtpServer::CreateUser()
{
  // A login shell of /etc/shells: vsftpd's PAM service asks for one.
  HarnessAccount Account;
  if (!AddHarnessUser(FUser, {"-m", "-s", "/bin/bash"}, Account, FError))
    return false;
  // Set before the password step, so that the account is removed even when chpasswd fails.
  FUserCreated = true;
  FUid = Account.Uid;
  FGid = Account.Gid;
  FHome = Account.Home;
  QByteArray Out;
  // chpasswd reads one "name:password" line from its input and splits at the first colon: user u
  // with password a:b gives "u:a:b", and the second colon stays in the password. A line feed would
  // end the entry early. Going through the input also keeps the password out of the process list.
  if (RunHarnessTool(QStringLiteral("chpasswd"), {}, (FUser + u':' + FPassword + u'\n').toUtf8(), &Out) != 0) {
    FError = QStringLiteral("chpasswd failed: ") + QString::fromUtf8(Out);
    return false;
  }
  return true;
}

// allow_writeable_chroot is needed because a login's root is the user's own home, which the user
// can write to; vsftpd refuses such a root otherwise.
bool FtpServer::StartDaemon()
{
  // A port found free may be taken by another process before vsftpd binds it, so each try asks for
  // a new one and writes the configuration again. Finding no port uses up a try as well.
  for (int Try = 0; Try < 5; ++Try) {
    FPort = FreeLoopbackPort();
    if (FPort == 0)
      continue;
    // In the foreground, without its own sandbox and network isolation (neither works in
    // every test machine's container), passive transfers on any free port of 127.0.0.1, and
    // the user's home as the root of what a login sees.
    const QString Config = QStringLiteral("listen=YES\n"
                                          "listen_ipv6=NO\n"
                                          "listen_address=127.0.0.1\n"
                                          "listen_port=%1\n"
                                          "background=NO\n"
                                          "anonymous_enable=NO\n"
                                          "local_enable=YES\n"
                                          "chroot_local_user=YES\n"
                                          "allow_writeable_chroot=YES\n"
                                          "write_enable=YES\n"
                                          "pam_service_name=vsftpd\n"
                                          "secure_chroot_dir=%2/empty\n"
                                          "pasv_enable=YES\n"
                                          "pasv_address=127.0.0.1\n"
                                          "connect_from_port_20=NO\n"
                                          "seccomp_sandbox=NO\n"
                                          "isolate=NO\n"
                                          "isolate_network=NO\n"
                                          "utf8_filesystem=YES\n"
                                          "xferlog_enable=YES\n"
                                          "dual_log_enable=YES\n"
                                          "vsftpd_log_file=%2/vsftpd.log\n"
                                          "xferlog_file=%2/xfer.log\n")
                               .arg(FPort)
                               .arg(FDir->path());
    const QString ConfigFile = FDir->filePath(QStringLiteral("vsftpd.conf"));
    if (!WriteHarnessFile(ConfigFile, Config.toUtf8(), QFile::ReadOwner | QFile::WriteOwner)) {
      FError = QStringLiteral("could not write the configuration");
      return false;
    }
    FDaemon = StartServerProcess(QStringLiteral("/usr/sbin/vsftpd"), {ConfigFile}, FDir->filePath("stderr"));
    if (!FDaemon) {
      FError = QStringLiteral("vsftpd did not start");
      return false;
    }
    // Its greeting says it serves.
    if (WaitForLoopbackServer(*FDaemon, FPort,
                              [](QTcpSocket& S) { return S.waitForReadyRead(2000) && S.readAll().startsWith("220"); }))
      return true;
    // Takes the log before the next try can add to it. The text stays set when a later try
    // succeeds, so the return value decides, not the text.
    FError = QStringLiteral("vsftpd did not come up: ") + LogText();
    StopServerProcess(FDaemon);
  }
  return false;
}

bool FtpServer::WriteUserFile(const QString& Relative, const QByteArray& Content) const
{
  // Owned by the user, so that an FTP login may also change the file; mode 0644 lets others read
  // it.
  return WriteUserOwnedFile({FUid, FGid, FHome}, Relative, Content,
                            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}
