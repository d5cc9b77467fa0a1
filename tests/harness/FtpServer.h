#pragma once
// An FTP server (vsftpd) on 127.0.0.1 for end-to-end tests: a free port, its own
// configuration, log and empty secure folder in a fresh temporary folder, and a throw-away
// account with a password whose home folder is what it logs in to. Needs root.
//
// The destructor takes everything down, also when a test fails: vsftpd and its session
// processes by their pids, the user's processes, then the user with home and the folder.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class FtpServer
{
public:
  // Password: the user's password (no line feed); empty picks one with blanks, "@", ":",
  // "/", "#" and "%" in it.
  explicit FtpServer(const QString& Password = QString());
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // Creates the user and starts vsftpd; False with Error() when that is not possible here.
  bool Start();
  QString Error() const { return FError; }

  QString Host() const { return QStringLiteral("127.0.0.1"); }
  quint16 Port() const { return FPort; }
  QString User() const { return FUser; }
  QString Password() const { return FPassword; }
  // The folder a login starts in; a client sees it as "/".
  QString UserHome() const { return FHome; }
  qint64 Pid() const;
  QString LogText() const;
  // Writes a file (folders included) under the user's home, owned by the user. Relative to the home.
  bool WriteUserFile(const QString& Relative, const QByteArray& Content) const;

private:
  bool CreateUser();
  bool StartDaemon();

  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<QProcess> FDaemon;
  QString FUser, FPassword, FHome, FError;
  uint FUid = 0, FGid = 0;
  quint16 FPort = 0;
  bool FUserCreated = false;
};
