/*
 * Runs a private lighttpd that serves one folder over WebDAV to one user. Start checks the
 * installation, writes the user file, then picks a port, writes a configuration for it and
 * launches the daemon, with up to five tries. Configuration, logs and served files share the
 * temporary folder FDir, so they last as long as the object. When Start answers false, FError
 * tells which step failed last.
 */
#include "harness/WebDavServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "harness/ServerProcess.h"

WebDavServer::WebDavServer(const QString& User, const QString& Password)
    : FDir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velkaro-webdav-XXXXXX"))), FUser(User),
      FPassword(Password)
{
}

WebDavServer::~WebDavServer()
{
  // The daemon must be gone before the members are destroyed, since FDir then removes the folder
  // it works in.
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
  const QString Users = FDir->filePath(QStringLiteral("users"));
  // One line of the form name:password, so a colon in the name or a line feed in either would
  // break the entry. It holds the password in plain text, hence access for the owner alone.
  if (!WriteHarnessFile(Users, (FUser + u':' + FPassword + u'\n').toUtf8(), QFile::ReadOwner | QFile::WriteOwner)) {
    FError = QStringLiteral("could not write the user file");
    return false;
  }
  // A port is free only at the moment it is looked up and another process may take it before
  // lighttpd binds it, so each try looks for a port again and rewrites the configuration.
  for (int Try = 0; Try < 5; ++Try) {
    FPort = FreeLoopbackPort();
    if (FPort == 0)
      continue;
    // Each arg call fills the lowest numbered marker left, so the calls must follow the numbers:
    // %1 is the root, %2 the port, and the last call fills %3 to %5 at once.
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
                               .arg(FDir->filePath(QStringLiteral("error.log")), FDir->path(), Users);
    const QString ConfigFile = FDir->filePath(QStringLiteral("lighttpd.conf"));
    if (!WriteHarnessFile(ConfigFile, Config.toUtf8(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
      FError = QStringLiteral("could not write the configuration");
      return false;
    }
    // With -D lighttpd stays in the foreground, so FDaemon is the server itself and stopping it
    // ends the server.
    FDaemon = StartServerProcess(Daemon, {QStringLiteral("-D"), QStringLiteral("-f"), ConfigFile},
                                 FDir->filePath(QStringLiteral("stderr")));
    if (!FDaemon) {
      FError = QStringLiteral("lighttpd did not start");
      return false;
    }
    if (WaitForLoopbackServer(*FDaemon, FPort))
      return true;
    // The log goes into the error text, because the temporary folder with the log is gone once the
    // object is.
    FError = QStringLiteral("lighttpd did not come up: ") + LogText();
    Stop();
  }
  return false;
}

void WebDavServer::Stop()
{
  StopServerProcess(FDaemon);
}
