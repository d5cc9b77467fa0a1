#pragma once
// A user-space NFS server (nfs-ganesha with its VFS backend, and rpcbind beside it) for
// end-to-end tests: one read-only export of a fresh temporary folder, NFS versions 3 and 4.
// Needs root, and runs in the network namespace of the test's own that the calling thread
// is in (Namespace): NFS and its port mapper answer on fixed ports (2049, 111), which only a
// private namespace has free. rpcbind and ganesha share a mount namespace whose /run
// is their own, so the machine's rpcbind files are never touched.
//
// The destructor stops both by their pids, also when a test fails, and removes the folder.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class PrivateNetNamespace;

class NfsServer
{
public:
  explicit NfsServer(const PrivateNetNamespace& Namespace);
  ~NfsServer();
  NfsServer(const NfsServer&) = delete;
  NfsServer& operator=(const NfsServer&) = delete;

  // False with Error() when the server cannot run here.
  bool Start();
  QString Error() const { return FError; }

  QString Host() const { return QStringLiteral("127.0.0.1"); }
  // The exported folder, also its path on the server; files put there are served.
  QString ExportPath() const;
  QString LogText() const;

private:
  void Stop();

  const PrivateNetNamespace& FNamespace;
  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<QProcess> FPortMapper, FDaemon;
  QString FError;
};
