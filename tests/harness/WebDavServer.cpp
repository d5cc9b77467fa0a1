#include "harness/WebDavServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <signal.h>

#include "harness/SshdServer.h"

WebDavServer::WebDavServer(const QString& User, const QString& Password)
    : FDir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velkaro-webdav-XXXXXX"))), FUser(User),
      FPassword(Password)
{
}

WebDavServer::~WebDavServer()
{
  Stop();
}

QString WebDavServer::DocumentRoot() const
{
  return FDir->filePath(QStringLiteral("root"));
}

QString WebDavServer::LogText() const
{
  QFile F(FDir->filePath(QStringLiteral("error.log")));
  return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

bool WebDavServer::Start()
{
  const QString Daemon = QStringLiteral("/usr/sbin/lighttpd");
  if (!QFileInfo(Daemon).isFile() || !QFileInfo::exists(QStringLiteral("/usr/lib/lighttpd/mod_webdav.so"))) {
    FError = QStringLiteral("lighttpd with mod_webdav is not installed");
    return false;
  }
  if (!FDir->isValid() || !QDir().mkpath(DocumentRoot())) {
    FError = QStringLiteral("no temporary folder");
    return false;
  }
  QFile Users(FDir->filePath(QStringLiteral("users")));
  if (!Users.open(QIODevice::WriteOnly) || Users.write((FUser + u':' + FPassword + u'\n').toUtf8()) < 0) {
    FError = QStringLiteral("could not write the user file");
    return false;
  }
  Users.close();
  Users.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  for (int Try = 0; Try < 5; ++Try) {
    {
      QTcpServer Probe;
      if (!Probe.listen(QHostAddress::LocalHost, 0))
        continue;
      FPort = Probe.serverPort();
    }
    const QString Config = QStringLiteral("server.document-root = \"%1\"\n"
                                          "server.bind = \"127.0.0.1\"\n"
                                          "server.port = %2\n"
                                          "server.errorlog = \"%3\"\n"
                                          "server.upload-dirs = (\"%4\")\n"
                                          "server.modules = (\"mod_webdav\", \"mod_auth\", \"mod_authn_file\")\n"
                                          "webdav.activate = \"enable\"\n"
                                          "webdav.is-readonly = \"disable\"\n"
                                          "auth.backend = \"plain\"\n"
                                          "auth.backend.plain.userfile = \"%5\"\n"
                                          "auth.require = (\"/\" => (\"method\" => \"basic\", \"realm\" => "
                                          "\"velkaro\", \"require\" => \"valid-user\"))\n")
                               .arg(DocumentRoot())
                               .arg(FPort)
                               .arg(FDir->filePath(QStringLiteral("error.log")), FDir->path(), Users.fileName());
    QFile Conf(FDir->filePath(QStringLiteral("lighttpd.conf")));
    if (!Conf.open(QIODevice::WriteOnly) || Conf.write(Config.toUtf8()) < 0) {
      FError = QStringLiteral("could not write the configuration");
      return false;
    }
    Conf.close();
    FDaemon = std::make_unique<QProcess>();
    FDaemon->setStandardInputFile(QProcess::nullDevice());
    FDaemon->setStandardOutputFile(QProcess::nullDevice());
    FDaemon->setStandardErrorFile(FDir->filePath(QStringLiteral("stderr")));
    FDaemon->start(Daemon, {QStringLiteral("-D"), QStringLiteral("-f"), Conf.fileName()});
    if (!FDaemon->waitForStarted(5000)) {
      FError = QStringLiteral("lighttpd did not start");
      FDaemon.reset();
      return false;
    }
    const QDeadlineTimer Deadline(5000);
    while (!Deadline.hasExpired() && FDaemon->state() == QProcess::Running) {
      QTcpSocket Probe;
      Probe.connectToHost(QHostAddress::LocalHost, FPort);
      if (Probe.waitForConnected(200))
        return true;
      QThread::msleep(50);
    }
    FError = QStringLiteral("lighttpd did not come up: ") + LogText();
    Stop();
  }
  return false;
}

void WebDavServer::Stop()
{
  if (!FDaemon)
    return;
  const qint64 Pid = FDaemon->processId();
  if (Pid > 1) {
    StopProcesses(DescendantProcesses(Pid));
    ::kill(pid_t(Pid), SIGTERM);
    if (!FDaemon->waitForFinished(3000)) {
      ::kill(pid_t(Pid), SIGKILL);
      FDaemon->waitForFinished(2000);
    }
  }
  FDaemon.reset();
}
