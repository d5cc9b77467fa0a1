#pragma once
// A WebDAV server (lighttpd with mod_webdav) on 127.0.0.1 for end-to-end tests: a free
// port, its own configuration, document folder, log and one user with a password (basic
// authentication), all in a fresh temporary folder. Stopped by its pid in the destructor.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class WebDavServer
{
public:
  explicit WebDavServer(const QString& User = QStringLiteral("davuser"),
                        const QString& Password = QStringLiteral("pa$$ \"w\u00F6rd.x"));
  ~WebDavServer();
  WebDavServer(const WebDavServer&) = delete;
  WebDavServer& operator=(const WebDavServer&) = delete;

  // False with Error() when lighttpd or its WebDAV module is missing or does not come up.
  bool Start();
  void Stop();
  QString Error() const { return FError; }
  quint16 Port() const { return FPort; }
  QString User() const { return FUser; }
  QString Password() const { return FPassword; }
  // The folder served at "/"; files put there are seen through WebDAV.
  QString DocumentRoot() const;
  QString LogText() const;

private:
  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<QProcess> FDaemon;
  QString FUser, FPassword, FError;
  quint16 FPort = 0;
};
