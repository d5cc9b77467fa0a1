#pragma once
// A Samba server on 127.0.0.1 for end-to-end tests: a free port, its own smb.conf with
// private, lock, state, cache, pid and log folders in a fresh temporary folder, and a
// throw-away user (a system account without home, plus its Samba password) who may use
// the two shares of ShareNames(). Needs root.
//
// The destructor takes everything down, also when a test fails: smbd, its children and
// the helpers it started (they run under its configuration file) by their pids, the
// user's processes, then the user and the folder.
//
//   SambaServer Server;
//   if (!Server.Start())
//     VELKARO_E2E_SKIP(Server.Error());
//   smbclient -L //127.0.0.1 -p Server.Port() ...

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class SambaServer
{
public:
  // Password: the user's password (no line feed); empty picks one with blanks, "@", ":",
  // "/", "%" and a leading blank in it.
  explicit SambaServer(const QString& Password = QString());
  ~SambaServer();
  SambaServer(const SambaServer&) = delete;
  SambaServer& operator=(const SambaServer&) = delete;

  // Before Start: listen on the standard port 445 instead of a free one (SMB URLs carry no
  // port, so a client reaches only that one; use it in a network namespace of the test's own).
  void UseStandardPort() { FStandardPort = true; }
  // Before Start: a read-only share GuestShareName() open to guests, served as the
  // account "nobody"; an unknown user is taken for a guest then.
  void AddGuestShare() { FGuestShare = true; }
  QString GuestShareName() const { return QStringLiteral("public"); }
  // The folder of the guest share.
  QString GuestFolder() const;

  // Creates the user and starts smbd; False with Error() when that is not possible here.
  bool Start();
  QString Error() const { return FError; }

  QString Host() const { return QStringLiteral("127.0.0.1"); }
  quint16 Port() const { return FPort; }
  QString User() const { return FUser; }
  QString Password() const { return FPassword; }
  QString Workgroup() const { return QStringLiteral("VLKTEST"); }
  // The disk shares the user may use (one with a blank in its name); the folder of the
  // first is Folder() + "/team", of the second Folder() + "/backup".
  QStringList ShareNames() const;
  qint64 Pid() const;
  QString Folder() const;
  // The configuration file, unique to this server.
  QString ConfigFile() const;
  QString LogText() const;

private:
  bool CreateUser();
  bool StartDaemon();
  void StopDaemon();
  void RemoveUser();

  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<QProcess> FDaemon;
  QString FUser, FPassword, FError;
  uint FUid = 0;
  quint16 FPort = 0;
  bool FUserCreated = false;
  bool FStandardPort = false;
  bool FGuestShare = false;
};
