/*
 * Builds a login-like session in layers and runs programs inside it. Start makes the account,
 * starts dbus-daemon in a new mount namespace, then brings up GVfs with a call over that bus. From
 * then on the bus process is the handle to the session: nsenter enters the namespaces of its pid,
 * so Run and Launch refuse without it. Command lines are plain argument lists, a namespace tool
 * first, then setpriv, env -i and the program. Stop ends the bus, then whatever else runs under
 * the uid, and removes the account last.
 */
#include "harness/DesktopSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "harness/ServerProcess.h"

namespace {

// Run in the new mount namespace as root, before the bus starts: a node of /dev/fuse's
// device that only the user may open, on a small tmpfs, bound over /dev/fuse; /sys anew, so
// that it shows the links of the network namespace the bus starts in; then the rest of the
// arguments. $1 folder, $2 uid, $3 gid, $4 major, $5 minor.
const char* const NamespaceScript = "set -e\n"
                                    "mount -t tmpfs -o mode=0755,size=64k velkaro-dev \"$1\"\n"
                                    "mknod -m 0600 \"$1/fuse\" c \"$4\" \"$5\"\n"
                                    "chown \"$2:$3\" \"$1/fuse\"\n"
                                    "mount --bind \"$1/fuse\" /dev/fuse\n"
                                    "umount -l /sys\n"
                                    "mount -t sysfs -o nosuid,nodev,noexec velkaro-sys /sys\n"
                                    "shift 5\n"
                                    "exec \"$@\"\n";

// Looked for before the account is made, so that a machine lacking one of them has nothing but the
// temporary folder to undo.
const char* const Tools[] = {"/usr/bin/unshare",   "/usr/bin/nsenter",        "/usr/bin/setpriv",
                             "/usr/bin/env",       "/usr/bin/dbus-daemon",    "/usr/bin/dbus-send",
                             "/usr/libexec/gvfsd", "/usr/libexec/gvfsd-fuse", "/usr/bin/fusermount3"};

// What the test's own environment hands on to the user's programs.
const char* const PassedOn[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "VELKARO_E2E_REQUIRED",
                                "QT_QPA_PLATFORM"};

} // namespace

// Makes only the folder and the name; the account and the processes wait for Start.
DesktopSession::DesktopSession()
    // Straight under /tmp: the user must reach the runtime folder, and a test's own temporary
    // folder may be its owner's only.
    : FDir(std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/velkaro-desktop-XXXXXX"))),
      FUser(QStringLiteral("vlkd") + RandomHarnessName(8))
{
}

DesktopSession::~DesktopSession()
{
  // Runs while the members still exist: the runtime folder goes only afterwards, with FDir, when
  // no process of the user should need it.
  Stop();
}

QString DesktopSession::RuntimeFolder() const
{
  return FDir->filePath(QStringLiteral("run"));
}

QString DesktopSession::BusAddress() const
{
  // D-Bus wants some characters of an address escaped, but the letters, hyphens and slashes of
  // this path need none.
  return QStringLiteral("unix:path=") + RuntimeFolder() + QStringLiteral("/bus");
}

QString DesktopSession::GVfsFolder() const
{
  return RuntimeFolder() + QStringLiteral("/gvfs");
}

qint64 DesktopSession::BusPid() const
{
  // unshare, the script's shell, setpriv and env each exec the next program instead of forking, so
  // the pid of the process started as unshare ends up as dbus-daemon's. It is 0 before StartBus
  // and when QProcess knows the process has ended.
  return FBus ? FBus->processId() : 0;
}

// Checks that change nothing come first, then the account, whose ids StartBus passes on, then the
// bus, then GVfs, which is reached through the bus. A failure undoes nothing here; the destructor
// does that from what the members hold.
bool DesktopSession::Start()
{
  if (::geteuid() != 0) {
    FError = QStringLiteral("a throw-away desktop user needs root");
    return false;
  }
  for (const char* Tool : Tools)
    if (!QFileInfo(QLatin1String(Tool)).isFile()) {
      FError = QLatin1String(Tool) + QStringLiteral(" is not installed");
      return false;
    }
  if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
    FError = QStringLiteral("no /dev/fuse");
    return false;
  }
  // QTemporaryDir opens its folder to the owner alone. Mode 0705 lets the new user, who is neither
  // root nor in root's group, pass through to "run".
  if (!FDir->isValid() ||
      !QFile::setPermissions(FDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                               QFile::ExeOther) ||
      !QDir().mkpath(RuntimeFolder()) || !QDir().mkpath(FDir->filePath(QStringLiteral("dev")))) {
    FError = QStringLiteral("no temporary folder");
    return false;
  }
  HarnessAccount Account;
  if (!AddHarnessUser(FUser, {"-m", "-s", "/bin/bash"}, Account, FError))
    return false;
  // Set as soon as the account exists, so that a failure in any later step still has Stop remove
  // it.
  FUserCreated = true;
  FUid = Account.Uid;
  FGid = Account.Gid;
  FHome = Account.Home;
  const QByteArray RunFolder = QFile::encodeName(RuntimeFolder());
  // Root made this folder, but XDG_RUNTIME_DIR has to belong to the user with mode 0700.
  if (::chown(RunFolder.constData(), FUid, FGid) != 0 || ::chmod(RunFolder.constData(), 0700) != 0) {
    FError = QStringLiteral("the runtime folder cannot be given to the user");
    return false;
  }
  if (!StartBus() || !StartGVfs())
    return false;
  // The test program itself must be open to the user.
  QByteArray Out;
  // Listing runs no test, yet the program and its libraries must load as the user. A build folder
  // closed to others therefore shows here, with the loader's message, and not as a puzzling
  // failure of a later RunTest.
  if (Run(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_list_tests")}, {}, &Out) != 0) {
    FError = QStringLiteral("the test program cannot be run by a normal user from ") +
             QCoreApplication::applicationFilePath() + QStringLiteral(": ") + QString::fromUtf8(Out);
    return false;
  }
  return true;
}

bool DesktopSession::StartBus()
{
  struct stat Fuse;
  // Read before the namespace exists, while /dev/fuse is still the machine's node. Its device
  // numbers go to mknod: with the usual Linux numbers 10 and 229, the script gets $4 = 10 and $5 =
  // 229.
  if (::stat("/dev/fuse", &Fuse) != 0) {
    FError = QStringLiteral("no /dev/fuse");
    return false;
  }
  // sh -c takes the first word after the script as $0, here "sh", so the "dev" folder is $1 and
  // the minor number $5; "shift 5" then leaves just the command appended below in "$@". Private
  // propagation keeps the script's mounts, and its umount of /sys, from reaching the machine.
  QStringList Arguments{QStringLiteral("-m"),
                        QStringLiteral("--propagation"),
                        QStringLiteral("private"),
                        QStringLiteral("/bin/sh"),
                        QStringLiteral("-c"),
                        QLatin1String(NamespaceScript),
                        QStringLiteral("sh"),
                        FDir->filePath(QStringLiteral("dev")),
                        QString::number(FUid),
                        QString::number(FGid),
                        QString::number(major(Fuse.st_rdev)),
                        QString::number(minor(Fuse.st_rdev))};
  // The change to the user comes after the script because its mounts and mknod need root. Without
  // --nofork the daemon could leave the process whose pid stands for the session.
  Arguments << AsUser(SessionEnvironment()) << QStringLiteral("/usr/bin/dbus-daemon") << QStringLiteral("--session")
            << QStringLiteral("--nofork") << QStringLiteral("--nopidfile")
            << QStringLiteral("--address=") + BusAddress();
  FBus = StartServerProcess(QStringLiteral("/usr/bin/unshare"), Arguments, FDir->filePath(QStringLiteral("bus.log")));
  if (!FBus) {
    FError = QStringLiteral("the session bus did not start");
    return false;
  }
  const QString Socket = RuntimeFolder() + QStringLiteral("/bus");
  // The socket file is the sign that the daemon has come up. On failure the log goes into the
  // error text, as the file itself vanishes with the temporary folder.
  for (const QDeadlineTimer Deadline(10000); !QFileInfo::exists(Socket);) {
    if (Deadline.hasExpired() || FBus->state() != QProcess::Running) {
      QFile Log(FDir->filePath(QStringLiteral("bus.log")));
      Log.open(QIODevice::ReadOnly);
      FError = QStringLiteral("the session bus did not come up: ") + QString::fromUtf8(Log.readAll());
      return false;
    }
    QThread::msleep(20);
  }
  return true;
}

bool DesktopSession::StartGVfs()
{
  // As a desktop login does: gvfsd by bus activation, which starts gvfsd-fuse on its folder.
  QByteArray Out;
  // --print-reply makes dbus-send wait for the answer; without it the exit status would only tell
  // that the message was sent. A reply shows that gvfsd runs, not that its folder is mounted,
  // hence the wait below.
  if (Run(QStringLiteral("/usr/bin/dbus-send"),
          {"--session", "--print-reply", "--dest=org.gtk.vfs.Daemon", "/org/gtk/vfs/Daemon",
           "org.freedesktop.DBus.Peer.Ping"},
          {}, &Out) != 0) {
    FError = QStringLiteral("gvfsd does not answer on the session bus: ") + QString::fromUtf8(Out);
    return false;
  }
  // mountinfo puts one blank between fields, so the blanks on both sides keep a longer path such
  // as ".../run/gvfs2" from matching. The file system type is the field after " - ".
  const QString Wanted = QLatin1Char(' ') + GVfsFolder() + QLatin1Char(' ');
  for (const QDeadlineTimer Deadline(10000);;) {
    for (const QString& Line : MountLines())
      if (Line.contains(Wanted) && Line.contains(QStringLiteral(" - fuse.gvfsd-fuse ")))
        return true;
    if (Deadline.hasExpired())
      break;
    QThread::msleep(50);
  }
  FError = QStringLiteral("gvfsd-fuse did not mount ") + GVfsFolder();
  return false;
}

QStringList DesktopSession::MountLines() const
{
  // The mounts exist only in the bus's namespace, so the file is read through its pid; this
  // process's own mountinfo would not list them. Without a running bus the list is empty.
  QFile Info(QStringLiteral("/proc/%1/mountinfo").arg(BusPid()));
  if (BusPid() <= 0 || !Info.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(Info.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList DesktopSession::UserCommand(const QString& Program, const QStringList& Arguments,
                                        const QMap<QString, QString>& Environment) const
{
  // Into the session's mount namespace and its network namespace (a test's own, when the
  // session was started in one).
  QStringList Args{QStringLiteral("-t"), QString::number(BusPid()), QStringLiteral("-m"), QStringLiteral("-n"),
                   QStringLiteral("--")};
  // Later inserts replace earlier ones: the session's values, then SHELL and the marker, then the
  // names passed on, then the caller's Environment. A caller giving HOME=/x thus gets /x in place
  // of the user's home.
  QMap<QString, QString> Env = SessionEnvironment();
  Env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
  // The test program keeps this session's runtime folder.
  Env.insert(QStringLiteral("VELKARO_DESKTOP_SESSION"), QStringLiteral("1"));
  // env -i drops everything inherited, so these have to be copied by name. One that is not set
  // stays unset instead of turning up empty.
  for (const char* Name : PassedOn)
    if (qEnvironmentVariableIsSet(Name))
      Env.insert(QLatin1String(Name), qEnvironmentVariable(Name));
  Env.insert(Environment);
  // nsenter enters the namespaces while still root, and only then does setpriv give up the rights
  // this takes.
  Args << AsUser(Env) << Program << Arguments;
  return Args;
}

QMap<QString, QString> DesktopSession::SessionEnvironment() const
{
  // dbus-daemon itself gets these too and hands them to the services it activates, so gvfsd sees
  // the same runtime folder and bus as programs started by Run.
  return {{QStringLiteral("HOME"), FHome},
          {QStringLiteral("USER"), FUser},
          {QStringLiteral("LOGNAME"), FUser},
          {QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin")},
          {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
          {QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder()},
          {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), BusAddress()}};
}

QStringList DesktopSession::AsUser(const QMap<QString, QString>& Environment) const
{
  const QString Uid = QString::number(FUid), Gid = QString::number(FGid);
  // --clear-groups is needed because changing uid and gid alone would leave the process in root's
  // supplementary groups.
  QStringList Args{QStringLiteral("/usr/bin/setpriv"),
                   QStringLiteral("--reuid"),
                   Uid,
                   QStringLiteral("--regid"),
                   Gid,
                   QStringLiteral("--clear-groups"),
                   QStringLiteral("--"),
                   QStringLiteral("/usr/bin/env"),
                   QStringLiteral("-i")};
  // env reads words with "=" as settings up to the first word without one, which is the program
  // the caller appends. {HOME: /home/a, USER: a} becomes "HOME=/home/a" "USER=a"; no shell splits
  // them, so blanks in a value need no quoting.
  for (auto It = Environment.cbegin(); It != Environment.cend(); ++It)
    Args << It.key() + QLatin1Char('=') + It.value();
  return Args;
}

int DesktopSession::Run(const QString& Program, const QStringList& Arguments, const QByteArray& Input,
                        QByteArray* Output, int TimeoutMS, const QMap<QString, QString>& Environment) const
{
  if (BusPid() <= 0)
    return -1;
  return RunHarnessTool(QStringLiteral("/usr/bin/nsenter"), UserCommand(Program, Arguments, Environment), Input, Output,
                        TimeoutMS);
}

std::unique_ptr<QProcess> DesktopSession::Launch(const QString& Program, const QStringList& Arguments,
                                                 const QMap<QString, QString>& Environment,
                                                 const QString& OutputFile) const
{
  if (BusPid() <= 0)
    return nullptr;
  // The caller owns the QProcess, but the program carries the user's uid, which is how Stop finds
  // it.
  return StartServerProcess(QStringLiteral("/usr/bin/nsenter"), UserCommand(Program, Arguments, Environment),
                            OutputFile);
}

bool DesktopSession::RunTest(const QString& TestName, const QMap<QString, QString>& Environment, QByteArray* Output,
                             int TimeoutMS) const
{
  QByteArray Out;
  const int Status =
      Run(QCoreApplication::applicationFilePath(),
          {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + TestName}, {}, &Out,
          TimeoutMS, Environment);
  // Handed over before the verdict, so that a failed test's output can be shown.
  if (Output)
    *Output = Out;
  // By default gtest also exits with 0 when the filter matches nothing or the test is skipped, so
  // its OK line is required as well. For "Suite.DISABLED_AsUser" that is "[       OK ]
  // Suite.DISABLED_AsUser".
  return Status == 0 && Out.contains(("[       OK ] " + TestName).toUtf8());
}

bool DesktopSession::WriteUserFile(const QString& Relative, const QByteArray& Content) const
{
  // The ids and the home are known only once Start has made the account. The file gets mode 0600.
  return WriteUserOwnedFile({FUid, FGid, FHome}, Relative, Content, QFile::ReadOwner | QFile::WriteOwner);
}

bool DesktopSession::CopyUserFile(const QString& Source, const QString& Relative) const
{
  // Read by this process and not as the user, so Source may be a file the user could not open.
  QFile F(Source);
  return F.open(QIODevice::ReadOnly) && WriteUserFile(Relative, F.readAll());
}

void DesktopSession::Stop()
{
  // The bus goes first because it is what starts further services.
  StopServerProcess(FBus);
  // With uid 0 the sweep would hit root's processes, this test among them.
  if (FUserCreated && FUid != 0) {
    // Twice: a process may be started by bus activation while the others stop.
    for (int Round = 0; Round < 2; ++Round)
      StopProcesses(ProcessesOfUser(FUid));
  }
  if (FUserCreated) {
    // Comes after the sweep, so that no process is left under a uid that a new account may be
    // given.
    RemoveHarnessUser(FUser);
    FUserCreated = false;
  }
}
