#pragma once
// A throw-away normal user at a desktop, for end-to-end tests that must run as the people
// who use the program do: an account with a home folder, an owner-only runtime folder
// (XDG_RUNTIME_DIR), a session bus of its own run as that user, GVfs started on it as a
// desktop login starts it (gvfsd by bus activation, gvfsd-fuse by gvfsd, its folder
// mounted), and a /dev/fuse that only this user can open. Needs root.
//
// The user's processes live in a mount namespace of their own, held by the session bus:
// /dev/fuse there is a node of the user's, so the machine's own node is never touched, and
// every FUSE mount the user makes goes with the namespace. Started while the thread is in a
// network namespace of the test's own (PrivateNetNamespace), the session stays in it.
//
// The destructor takes everything down, also when a test fails: the user's processes by
// uid (nobody else's), the user with home folder, and the runtime folder.
//
//   DesktopSession Desktop;
//   if (!Desktop.Start())
//     VELKARO_E2E_SKIP(Desktop.Error());
//   EXPECT_TRUE(Desktop.RunTest("Suite.DISABLED_AsUser", {{"VLK_PORT", "4455"}}, &Out)) << Out.constData();

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class DesktopSession
{
public:
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Creates the user, starts the session bus and GVfs; False with Error() when something
  // this needs is missing or does not come up.
  bool Start();
  QString Error() const { return FError; }

  QString User() const { return FUser; }
  uint UserId() const { return FUid; }
  uint GroupId() const { return FGid; }
  QString Home() const { return FHome; }
  QString RuntimeFolder() const;
  QString BusAddress() const;
  // gvfsd-fuse's folder: one folder in it for each GVfs mount of the user.
  QString GVfsFolder() const;
  // The process that holds the user's mount namespace (the session bus).
  qint64 BusPid() const;

  // Runs Program as the user, in the session, with the desktop's environment plus
  // Environment; its exit status (-1 when it did not run or did not end within TimeoutMS).
  int Run(const QString& Program, const QStringList& Arguments, const QByteArray& Input = QByteArray(),
          QByteArray* Output = nullptr, int TimeoutMS = 30000, const QMap<QString, QString>& Environment = {}) const;
  // Starts Program as the user, in the session, without waiting for it; its output goes to
  // OutputFile. Null when it did not start. The session stops it at the latest.
  std::unique_ptr<QProcess> Launch(const QString& Program, const QStringList& Arguments,
                                   const QMap<QString, QString>& Environment, const QString& OutputFile) const;
  // Runs one test of this test program as the user (a DISABLED_ test, so that it runs only
  // when asked for); True when it ran and passed. Output gets what it printed.
  bool RunTest(const QString& TestName, const QMap<QString, QString>& Environment = {}, QByteArray* Output = nullptr,
               int TimeoutMS = 120000) const;
  // Writes a file under the user's home (folders included), owned by the user. Relative to the home.
  bool WriteUserFile(const QString& Relative, const QByteArray& Content) const;
  // The same with the content of Source; false when Source cannot be read.
  bool CopyUserFile(const QString& Source, const QString& Relative) const;

  // The mounts of the user's namespace, as lines of its mountinfo.
  QStringList MountLines() const;

private:
  // nsenter's arguments that run Program as the user in the session.
  QStringList UserCommand(const QString& Program, const QStringList& Arguments,
                          const QMap<QString, QString>& Environment) const;
  // What every process of the session has: the user's home, names, path, runtime folder and bus.
  QMap<QString, QString> SessionEnvironment() const;
  // setpriv and env's arguments that run what follows as the user, with Environment alone.
  QStringList AsUser(const QMap<QString, QString>& Environment) const;
  bool StartBus();
  bool StartGVfs();
  void Stop();

  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<QProcess> FBus;
  QString FUser, FHome, FError;
  uint FUid = 0, FGid = 0;
  bool FUserCreated = false;
};
