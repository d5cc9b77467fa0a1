/*
 * Mounts a network share from its URL, either through GVfs or by running a mount helper, by a
 * route chosen once per process. On the helper path the request is checked first, then the login
 * goes into files in a private temporary folder, the mount table is searched for the same source,
 * a target folder is picked and the helper runs. Its exit code and output become a
 * NetworkMountStatus, and a folder made for a mount that failed is removed again. The helper path
 * keeps no state between calls; the chosen route and the replaceable service pointer are shared by
 * the whole process.
 */
#include "platform/NetworkMountService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <sys/mount.h>

#include "platform/AppTerminating.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"
#include "platform/linux/GvfsNetworkMount.h"

namespace {

// Searched after PATH: an ordinary user's PATH often leaves out the sbin folders, where mount
// helpers usually live.
const QStringList HelperFolders{QStringLiteral("/sbin"), QStringLiteral("/usr/sbin"), QStringLiteral("/bin"),
                                QStringLiteral("/usr/bin")};

QString FindHelper(const QString& Name)
{
  const QString OnPath = QStandardPaths::findExecutable(Name);
  return OnPath.isEmpty() ? QStandardPaths::findExecutable(Name, HelperFolders) : OnPath;
}

// True when /proc/filesystems lists at least one of Types. Its lines read "nodev cifs" or just
// "ext4", so the last word is the type; the empty piece after the final line break still yields
// one (empty) word, which keeps last() valid.
bool KernelHas(const QStringList& Types)
{
  QFile F(QStringLiteral("/proc/filesystems"));
  if (!F.open(QIODevice::ReadOnly))
    return false;
  for (const QByteArray& Line : F.readAll().split('\n')) {
    const QList<QByteArray> Words = Line.simplified().split(' ');
    if (Types.contains(QString::fromLatin1(Words.last())))
      return true;
  }
  return false;
}

bool WriteOwnerOnly(const QString& Path, const QByteArray& Content)
{
  QFile F(Path);
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  // Comes before the write, so the mode is set while the file is still empty.
  F.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  return F.write(Content) == Content.size();
}

// A value of davfs2's configuration and secrets files: quoted, with " and \ escaped.
QByteArray DavfsQuoted(const QString& Value)
{
  QByteArray B = Value.toUtf8();
  // Backslashes go first: done second, that step would double the ones just added before the
  // quotes. The value a"b\c becomes "a\"b\\c".
  B.replace('\\', "\\\\").replace('"', "\\\"");
  return '"' + B + '"';
}

// The name of the folder made for a share: the last part of its path, else the server.
QString VolumeName(const QUrl& URL)
{
  // The path "/data/reports" gives "reports", while "/" or a path with a trailing slash gives an
  // empty name, so the host is used.
  QString Name = QFileInfo(URL.path(QUrl::FullyDecoded)).fileName().trimmed();
  // "." and ".." would put the mount on the given folder or its parent.
  if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String(".."))
    Name = URL.host();
  Name.replace(u'/', u'_');
  if (Name == QLatin1String(".") || Name == QLatin1String(".."))
    Name.clear();
  return Name.isEmpty() ? QStringLiteral("share") : Name;
}

// One run of a mount helper: what to start, and the source string that is both its first argument
// and the text compared with the mount table.
struct Helper
{
  QString Program;
  QStringList Arguments;
  QString Source; // as the mount table will show it
};

// The mount helpers; they need root.
class HelperNetworkMountService : public NetworkMountService
{
public:
  // Blocks until the helper has ended, which can take minutes. Bad input and unsupported schemes
  // are turned away before anything is written to disk.
  qint32 MountURLSync(const NetworkMountRequest& Request) override
  {
    // "smb://DOMAIN;server/..." is not a URL any parser takes: the domain comes off first.
    QString Text = Request.URL;
    QString Domain;
    static const QRegularExpression SMBDomain(QStringLiteral("^(smb://)([^/;@]*);"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch DomainMatch = SMBDomain.match(Text);
    if (DomainMatch.hasMatch()) {
      Domain = QUrl::fromPercentEncoding(DomainMatch.captured(2).toUtf8());
      Text.remove(DomainMatch.capturedLength(1), DomainMatch.capturedLength(2) + 1);
    }
    const QUrl URL(Text, QUrl::StrictMode);
    // A host that begins with "-" would reach the helper as an option (NFS takes "host:path").
    if (!URL.isValid() || URL.host().isEmpty() || URL.host().startsWith(u'-'))
      return NetworkMountStatus::InvalidArgument;
    // The credential files are line-based: a line break would add a line of its own.
    for (const QString& V : {Request.User.value_or(QString()), Request.Password.value_or(QString()), Domain})
      if (V.contains(u'\n') || V.contains(u'\r'))
        return NetworkMountStatus::InvalidArgument;
    const QString Scheme = URL.scheme().toLower();
    QString HelperName;
    QStringList KernelTypes;
    if (Scheme == QLatin1String("http") || Scheme == QLatin1String("https")) {
      HelperName = QStringLiteral("mount.davfs");
      // One of the two is enough, as davfs2 can work through either.
      KernelTypes = QStringList{QStringLiteral("fuse"), QStringLiteral("coda")};
    } else if (Scheme == QLatin1String("smb")) {
      HelperName = QStringLiteral("mount.cifs");
      KernelTypes = QStringList{QStringLiteral("cifs"), QStringLiteral("smb3")};
    } else if (Scheme == QLatin1String("nfs")) {
      HelperName = QStringLiteral("mount.nfs");
      KernelTypes = QStringList{QStringLiteral("nfs"), QStringLiteral("nfs4")};
    } else {
      return NetworkMountStatus::NotSupported;
    }
    const QString HelperPath = FindHelper(HelperName);
    if (HelperPath.isEmpty() || !KernelHas(KernelTypes))
      return NetworkMountStatus::NotSupported;

    // Must outlive every RunHelper() call below, since the options name files in it; the folder
    // and its content are deleted on each way out.
    QTemporaryDir Private; // owner-only; holds the credentials while the helper runs
    if (!Private.isValid())
      return NetworkMountStatus::MountFailed;
    Helper H;
    H.Program = HelperPath;
    // Bit 0 of MountFlags asks for read-only. & binds tighter than &&, so the flags are looked at
    // only when MountOptions is set.
    const bool ReadOnly = Request.MountOptions && Request.MountOptions->MountFlags.value_or(0) & 1;
    const bool Guest = Request.OpenOptions && Request.OpenOptions->Guest.value_or(false);
    const QString User = Request.User.value_or(QString());
    const QString Password = Request.Password.value_or(QString());

    QStringList Options;
    if (ReadOnly)
      Options << QStringLiteral("ro");

    if (Scheme == QLatin1String("smb")) {
      const QString Host = URL.host();
      H.Source = QStringLiteral("//") + Host + URL.path(QUrl::FullyDecoded);
      // A user name without a password still goes through the credentials file; guest is for an
      // explicit request or when both are empty.
      if (Guest || (User.isEmpty() && Password.isEmpty())) {
        Options << QStringLiteral("guest");
      } else {
        QByteArray Credentials = "username=" + User.toUtf8() + "\npassword=" + Password.toUtf8() + '\n';
        if (!Domain.isEmpty())
          Credentials += "domain=" + Domain.toUtf8() + '\n';
        const QString File = Private.filePath(QStringLiteral("credentials"));
        if (!WriteOwnerOnly(File, Credentials))
          return NetworkMountStatus::MountFailed;
        // The helper gets the path of the file, not the password, because other local users can
        // usually read command lines in /proc.
        Options << QStringLiteral("credentials=") + File;
      }
    } else if (Scheme == QLatin1String("nfs")) {
      H.Source = URL.host() + u':' + URL.path(QUrl::FullyDecoded);
    } else {
      // The login is cut out, as this string ends up on the command line. The secrets line below
      // uses the same string as its key, so the two must stay identical.
      H.Source = URL.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded);
      // davfs2 takes the login from a secrets file named in a configuration file of our own.
      const QString Secrets = Private.filePath(QStringLiteral("secrets"));
      const QString Config = Private.filePath(QStringLiteral("davfs2.conf"));
      QByteArray SecretLine;
      if (!Guest && (!User.isEmpty() || !Password.isEmpty()))
        SecretLine = DavfsQuoted(H.Source) + ' ' + DavfsQuoted(User) + ' ' + DavfsQuoted(Password) + '\n';
      // Both files are written even for a guest; the secrets file is then empty, and ask_auth 0
      // keeps davfs2 from prompting.
      if (!WriteOwnerOnly(Secrets, SecretLine) ||
          !WriteOwnerOnly(Config, "secrets " + DavfsQuoted(Secrets) + "\nuse_locks 0\nask_auth 0\n"))
        return NetworkMountStatus::MountFailed;
      Options << QStringLiteral("conf=") + Config;
    }

    // A trailing slash on one side only is no difference: "//server/data" matches
    // "//server/data/".
    for (const MountEntry& E : Mounts().Read())
      if (E.From == H.Source || (E.From + u'/') == H.Source || E.From == H.Source + u'/')
        return NetworkMountStatus::AlreadyMounted;

    // Where to mount: on the given folder itself, or in a new folder inside it (default place
    // when none was given).
    QString Target;
    // The flag counts only together with a MountPath; without one the mount gets a folder inside
    // the default place.
    const bool AtMountDir =
        Request.MountPath && Request.MountOptions && Request.MountOptions->MountAtMountDir.value_or(false);
    const QString Base = Request.MountPath.value_or(PlatformPaths::VolumesFolder());
    bool MadeFolder = false;
    if (AtMountDir) {
      Target = Base;
    } else {
      const QString Name = VolumeName(URL);
      Target = Base + u'/' + Name;
      // An existing empty folder is reused. With "docs" and "docs-1" both filled the loop stops at
      // "docs-2", so the mount does not hide files that are already there.
      for (int N = 1; QFileInfo::exists(Target) && !QDir(Target).isEmpty(); ++N)
        Target = Base + u'/' + Name + u'-' + QString::number(N);
    }
    if (!QFileInfo(Target).isDir()) {
      if (!QDir().mkpath(Target))
        return NetworkMountStatus::NoSuchDirectory;
      // Only a folder made here may be removed after a failure; one that was there before stays,
      // even if empty.
      MadeFolder = true;
    }
    // port() is -1 when the URL names none. An http or https source carries its port already,
    // while the smb and nfs sources are built from the host alone.
    if (URL.port() > 0 && Scheme != QLatin1String("http") && Scheme != QLatin1String("https"))
      Options << QStringLiteral("port=") + QString::number(URL.port());
    H.Arguments << H.Source << Target;
    // All options become one argument, such as "ro,port=2049"; with none there is no -o at all.
    if (!Options.isEmpty())
      H.Arguments << QStringLiteral("-o") << Options.join(u',');

    bool UnreachableButMounted = false;
    bool FolderStillHeld = false;
    qint32 Status = RunHelper(H, UnreachableButMounted, FolderStillHeld);
    // davfs2's daemon writes back its cache after its unmount has returned, and davfs2
    // refuses the folder until it has ended: wait for it rather than fail.
    for (const QDeadlineTimer Held(15000); FolderStillHeld && !Held.hasExpired() && !ApplicationTerminating();) {
      QThread::msleep(250);
      // Each run sets FolderStillHeld afresh, so the loop ends with the first run that succeeds or
      // fails for another reason.
      Status = RunHelper(H, UnreachableButMounted, FolderStillHeld);
    }
    if (Status == NetworkMountStatus::Success && UnreachableButMounted) {
      // davfs2 mounts an unreachable server "anyway"; that is no mount of the share.
      ::umount2(QFile::encodeName(Target).constData(), MNT_DETACH);
      // With this status the cleanup below also removes a folder made here, which is why the
      // unmount has to come first.
      Status = NetworkMountStatus::Unreachable;
    }
    // rmdir takes only an empty folder, and only the last one: parents that mkpath() created stay.
    if (Status != NetworkMountStatus::Success && MadeFolder)
      QDir().rmdir(Target);
    return Status;
  }

private:
  // Several mount threads may be in here at once: no state of its own.
  static qint32 RunHelper(const Helper& H, bool& UnreachableButMounted, bool& FolderStillHeld)
  {
    FolderStillHeld = false;
    QProcess P;
    // A helper that asks for a password reads end of file instead of waiting for someone to type.
    P.setStandardInputFile(QProcess::nullDevice());
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(H.Program, H.Arguments);
    if (!P.waitForStarted(10000))
      return NetworkMountStatus::NotSupported;
    const QDeadlineTimer Deadline(180000);
    // Waits in steps of 100 ms, so the end of the program is noticed quickly; the run as a whole
    // may take 180 s.
    while (!P.waitForFinished(100)) {
      if (ApplicationTerminating() || Deadline.hasExpired()) {
        P.kill();
        P.waitForFinished(1000);
        return NetworkMountStatus::Unreachable;
      }
    }
    // Standard output and standard error arrive together here. The phrases searched for below must
    // be in lower case, like this text.
    const QByteArray Out = P.readAll().toLower();
    if (P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0) {
      UnreachableButMounted = Out.contains("mounting anyway");
      return NetworkMountStatus::Success;
    }
    if (Out.contains("already mounted"))
      return NetworkMountStatus::AlreadyMounted;
    // Set before the status is chosen, so the caller tries again whichever status this output
    // leads to.
    FolderStillHeld = Out.contains("found pid file");
    // The first group that matches wins: output with both "permission denied" and "timed out"
    // gives BadLogin.
    if (Out.contains("authenticat") || Out.contains("401") || Out.contains("permission denied") ||
        Out.contains("logon failure") || Out.contains("access denied"))
      return NetworkMountStatus::BadLogin;
    if (Out.contains("connection refused") || Out.contains("timed out") || Out.contains("could not resolve") ||
        Out.contains("unknown host") || Out.contains("no route") || Out.contains("unreachable") ||
        Out.contains("could not connect") || Out.contains("host is down") || Out.contains("failed to resolve"))
      return NetworkMountStatus::Unreachable;
    return NetworkMountStatus::MountFailed;
  }
};

// GVfs where the session has it, the helpers otherwise.
class LinuxNetworkMountService : public NetworkMountService
{
public:
  qint32 MountURLSync(const NetworkMountRequest& Request) override
  {
    if (ChosenNetworkMountRoute().Route == NetworkMountRoute::GVfs)
      return FGvfs.MountURLSync(Request);
    return FHelpers.MountURLSync(Request);
  }

private:
  Gvfs::GvfsNetworkMountService FGvfs;
  HelperNetworkMountService FHelpers;
};

LinuxNetworkMountService TheLinuxService;
std::atomic<NetworkMountService*> TheService{nullptr};

} // namespace

NetworkMountService& NetworkMounts()
{
  NetworkMountService* S = TheService.load();
  return S ? *S : TheLinuxService;
}

void SetNetworkMountService(NetworkMountService* Service)
{
  // The pointer is not owned: Service must live as long as a reference from NetworkMounts() may be
  // in use. Null brings TheLinuxService back.
  TheService.store(Service);
}

const NetworkMountRouteChoice& ChosenNetworkMountRoute()
{
  // Worked out at the first call and kept until the program ends, so later changes in the session
  // do not alter the route. Several threads may make that first call, as a local static is
  // initialized once.
  static const NetworkMountRouteChoice Choice = Gvfs::ChooseRoute(Gvfs::ReadSessionFacts());
  return Choice;
}
