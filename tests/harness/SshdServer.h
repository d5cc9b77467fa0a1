#pragma once
// An OpenSSH server on 127.0.0.1 for end-to-end tests: a free port, its own
// configuration, host key, pid file and log in a fresh temporary folder, and a
// throw-away user with a password and an ed25519 key. Needs root.
//
// Everything it made is taken down in the destructor, also when a test fails:
// sshd and its session processes are stopped by their pids, the user's processes
// too, then the user (with home folder) and the folder are removed.
//
//   SshdServer Server;
//   if (!Server.Start())
//     VELKARO_E2E_SKIP(Server.Error());
//   ssh -p Server.Port() -o UserKnownHostsFile=Server.KnownHostsFile() -i Server.PrivateKeyFile() ...

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "harness/ServerProcess.h"

class SshdServer
{
public:
  // Password: the test user's password (must not hold a line feed or ":"); empty picks one
  // with blanks, quotes, dollar signs and a non-ASCII letter in it.
  // Address: where sshd listens besides 127.0.0.1 (an address of a test's own network
  // namespace); it may be added to an interface only after the start.
  explicit SshdServer(const QString& Password = QString(), const QString& Address = QString());
  ~SshdServer();
  SshdServer(const SshdServer&) = delete;
  SshdServer& operator=(const SshdServer&) = delete;

  // Creates the user and starts sshd; False with Error() when that is not possible here.
  bool Start();
  QString Error() const { return FError; }

  QString Host() const { return FAddress.isEmpty() ? QStringLiteral("127.0.0.1") : FAddress; }
  quint16 Port() const { return FPort; }
  QString User() const { return FUser; }
  QString Password() const { return FPassword; }
  QString UserHome() const { return FHome; }
  uint UserId() const { return FUid; }
  qint64 Pid() const;
  // The client side: key pair of the user and a known_hosts file holding the server's host key.
  QString PrivateKeyFile() const;
  QString KnownHostsFile() const;
  // The host key's fingerprint as ssh shows it ("SHA256:..."); empty when ssh-keygen fails.
  QString HostKeyFingerprint() const;
  // The folder holding configuration, keys, pid file and log.
  QString Folder() const;
  QString LogText() const;
  // ssh options that use the two client files without touching anyone's own ~/.ssh, joined by commas
  // for "-o" of sshfs: UserKnownHostsFile, StrictHostKeyChecking=yes, IdentityFile (when WithKey), BatchMode.
  QString ClientOptions(bool WithKey) const;

  // Allows or refuses password logins from now on (sshd reads its configuration again).
  bool SetPasswordAuthentication(bool Allowed);

  // Writes a file (folders included) under the user's home, owned by the user. Relative to the home.
  bool WriteUserFile(const QString& Relative, const QByteArray& Content) const;

private:
  bool CreateUser();
  bool StartDaemon();
  void StopDaemon();
  void KillUserProcesses();
  void RemoveUser();

  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<QProcess> FDaemon;
  QString FUser, FPassword, FHome, FError, FAddress;
  uint FUid = 0, FGid = 0;
  quint16 FPort = 0;
  bool FUserCreated = false;
};
