/*
 * Brings up rpcbind and nfs-ganesha as two child processes that serve one folder below a temporary
 * one. Start checks for root, the tools and the namespace, then writes the configuration, starts
 * rpcbind, waits for it and starts ganesha inside rpcbind's mount namespace. A failing step
 * returns false with its reason in FError. What was started by then is left to the destructor,
 * which calls Stop.
 */
#include "harness/NfsServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <unistd.h>

#include "harness/NetNamespace.h"
#include "harness/ServerProcess.h"

NfsServer::NfsServer(const PrivateNetNamespace& Namespace)
    : FNamespace(Namespace), FDir(std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/velkaro-nfs-XXXXXX")))
{
}

NfsServer::~NfsServer()
{
  // Both servers have to be gone before FDir, a member destroyed after this body, removes the
  // folder they use.
  Stop();
}

QString NfsServer::ExportPath() const
{
  // The same path goes into the export's Path line; its Pseudo line names the folder /export for
  // NFS version 4.
  return FDir->filePath(QStringLiteral("export"));
}

QString NfsServer::LogText() const
{
  QString Text;
  // A file that cannot be opened, for instance because its server was not started yet, is left
  // out.
  for (const char* Name : {"ganesha.log", "ganesha.stderr", "rpcbind.stderr"}) {
    QFile F(FDir->filePath(QLatin1String(Name)));
    if (F.open(QIODevice::ReadOnly))
      Text += QLatin1String(Name) + QStringLiteral(":\n") + QString::fromUtf8(F.readAll());
  }
  return Text;
}

bool NfsServer::Start()
{
  if (::geteuid() != 0) {
    FError = QStringLiteral("nfs-ganesha needs root");
    return false;
  }
  for (const char* Tool :
       {"/usr/bin/ganesha.nfsd", "/usr/sbin/rpcbind", "/usr/sbin/rpcinfo", "/usr/bin/unshare", "/usr/bin/nsenter"})
    if (!QFileInfo(QLatin1String(Tool)).isFile()) {
      FError = QLatin1String(Tool) + QStringLiteral(" is not installed");
      return false;
    }
  if (!QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/ganesha/libfsalvfs.so")) &&
      !QFileInfo::exists(QStringLiteral("/usr/lib/ganesha/libfsalvfs.so"))) {
    FError = QStringLiteral("nfs-ganesha-vfs is not installed");
    return false;
  }
  // Children inherit the namespace of the thread that starts them, so Start has to run on the
  // thread Namespace moved; this asks only whether the move worked.
  if (!FNamespace.Active()) {
    FError = QStringLiteral("the NFS server runs only in a network namespace of the test's own");
    return false;
  }
  // QTemporaryDir opens its folder to the owner alone, so the rights are widened to let other
  // accounts reach the export below it.
  if (!FDir->isValid() ||
      !QFile::setPermissions(FDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther) ||
      !QDir().mkpath(ExportPath()) || !QDir().mkpath(FDir->filePath(QStringLiteral("recovery")))) {
    FError = QStringLiteral("no temporary folder");
    return false;
  }
  // Files of root are served as they are; no locking or quota helpers, no grace period.
  const QString Config = QStringLiteral("NFS_CORE_PARAM {\n"
                                        "  Protocols = 3, 4;\n"
                                        "  Enable_NLM = false;\n"
                                        "  Enable_RQUOTA = false;\n"
                                        "}\n"
                                        "NFSv4 {\n"
                                        "  Graceless = true;\n"
                                        "  RecoveryRoot = \"%1/recovery\";\n"
                                        "}\n"
                                        "EXPORT {\n"
                                        "  Export_Id = 1;\n"
                                        "  Path = \"%2\";\n"
                                        "  Pseudo = \"/export\";\n"
                                        "  Access_Type = RO;\n"
                                        "  Squash = No_Root_Squash;\n"
                                        "  Protocols = 3, 4;\n"
                                        "  Transports = TCP;\n"
                                        "  SecType = sys;\n"
                                        "  FSAL { Name = VFS; }\n"
                                        "}\n"
                                        "LOG { Default_Log_Level = EVENT; }\n")
                             .arg(FDir->path(), ExportPath());
  const QString ConfigFile = FDir->filePath(QStringLiteral("ganesha.conf"));
  if (!WriteHarnessFile(ConfigFile, Config.toUtf8(), QFile::ReadOwner | QFile::WriteOwner)) {
    FError = QStringLiteral("could not write the configuration");
    return false;
  }
  // rpcbind keeps its socket and state under /run: a /run of its own, in a mount namespace
  // that ganesha joins to register there.
  FPortMapper = StartServerProcess(QStringLiteral("/usr/bin/unshare"),
                                   {"-m", "--propagation", "private", "/bin/sh", "-c",
                                    "set -e\nmount -t tmpfs -o mode=0755,size=1m velkaro-run /run\n"
                                    "mkdir /run/rpcbind\nexec /usr/sbin/rpcbind -f -w",
                                    "sh"},
                                   FDir->filePath(QStringLiteral("rpcbind.stderr")));
  // An answer on port 111 shows that the shell has mounted the new /run and become rpcbind, so
  // ganesha can join the finished namespace.
  if (!FPortMapper || !WaitForLoopbackServer(*FPortMapper, 111)) {
    FError = QStringLiteral("rpcbind did not come up: ") + LogText();
    return false;
  }
  // unshare, the shell and rpcbind follow one another by exec in one process, so the pid of
  // FPortMapper is rpcbind's own and leads nsenter to its mount namespace.
  FDaemon = StartServerProcess(QStringLiteral("/usr/bin/nsenter"),
                               {"-t", QString::number(FPortMapper->processId()), "-m", "--", "/usr/bin/ganesha.nfsd",
                                "-F", "-f", ConfigFile, "-L", FDir->filePath(QStringLiteral("ganesha.log")), "-p",
                                FDir->filePath(QStringLiteral("ganesha.pid"))},
                               FDir->filePath(QStringLiteral("ganesha.stderr")));
  if (!FDaemon) {
    FError = QStringLiteral("ganesha.nfsd did not start");
    return false;
  }
  // Served once its mount service has registered with the port mapper.
  for (const QDeadlineTimer Deadline(20000); !Deadline.hasExpired() && FDaemon->state() == QProcess::Running;) {
    // Program 100005 version 3 is the mount service; rpcinfo ends with 0 once it replies, and only
    // then is port 2049 tried. A round begun just before the 20 seconds are over may still use its
    // own 5 and 1 seconds.
    if (RunHarnessTool(QStringLiteral("/usr/sbin/rpcinfo"), {"-T", "tcp", "127.0.0.1", "100005", "3"}, {}, nullptr,
                       5000) == 0 &&
        WaitForLoopbackServer(*FDaemon, 2049, {}, 1000))
      return true;
    QThread::msleep(100);
  }
  FError = QStringLiteral("ganesha.nfsd did not come up: ") + LogText();
  return false;
}

void NfsServer::Stop()
{
  // ganesha goes first, while the port mapper it registered with is still running.
  StopServerProcess(FDaemon);
  StopServerProcess(FPortMapper);
}
