/*
 * Mounts one share, or opens its session, on a thread of its own and reports the outcome as text.
 * Execute picks the method by share type, collects the feedback in StatusText and passes it to
 * OnShowStatus by way of the GUI thread. The command line route checks the fields, chooses and
 * creates a mount folder, builds a quoted shell command and runs it. The thread works on its own
 * Share, which must be filled before the start and is altered on the way, for instance when paths
 * are made absolute. Once finished, the object deletes itself.
 */
#include "core/vlk_MountThread.h"

#include <QDir>
#include <QFileInfo>

#include "core/vlk_WorkerThreads.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemLog.h"
#include "support/qnh_AsciiCase.h"
#include "support/qnh_URLEncoding.h"

namespace {

// The second isDir matters where mkpath reports success; a plain file under that name gives false.
bool EnsureFolder(const QString& Path)
{
  return QFileInfo(Path).isDir() || (QDir().mkpath(Path) && QFileInfo(Path).isDir());
}

} // namespace

const QString SessionScriptPrefix = QStringLiteral("velkaro-session-");

// Puts a backslash before the characters that keep a meaning inside double quotes, so a$b becomes
// a\$b. It does not add the quotes: the caller must place the result between double quotes, as
// single quotes or none would need other escapes.
QString ShellQuoted(const QString& Value)
{
  QString R;
  R.reserve(Value.size() + 8);
  for (const QChar C : Value) {
    if (C == u'"' || C == u'$' || C == u'`' || C == u'\\')
      R += u'\\';
    R += C;
  }
  return R;
}

// Returns the name of the first field that a tool would take for an option, or an empty string if
// there is none. UserStartsArgument is for commands where the user name opens an argument, as in
// user@server; inside a URL it cannot be mistaken.
QString OptionLikeField(const TNetworkShare& Share, bool UserStartsArgument)
{
  if (Share.URL.startsWith(u'-'))
    return QStringLiteral("Server name");
  if (UserStartsArgument && Share.Username.startsWith(u'-'))
    return QStringLiteral("User name");
  return QString();
}

QString OptionLikeText(const QString& Field)
{
  return Field + QStringLiteral(" begins with \"-\" and would be read as a tool option");
}

// "~" and "~/net" are placed under the home folder, "net" under the current folder, and "/mnt/net"
// stays as it is. "~bob/net" is not expanded and counts as a relative path.
QString AbsoluteMountPath(const QString& Path)
{
  if (Path.startsWith(u'~') && (Path.size() == 1 || Path.at(1) == u'/'))
    return QDir::homePath() + Path.mid(1);
  if (QDir::isRelativePath(Path))
    return QDir::current().absoluteFilePath(Path);
  return Path;
}

// Must be created with new, because the finished signal leads to deleteLater. Pass true when Share
// and OnShowStatus still have to be set, then call Start; with false the thread may run before
// they are.
TMountThread::TMountThread(bool CreateSuspended) : SSHPassDir(PlatformPaths::SSHPassDir()), ToolForm(BuildToolForm())
{
  // 4 MiB; Qt takes the stack size into account only if it is set before the thread starts.
  setStackSize(4194304);
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  if (!CreateSuspended)
    Start();
}

TMountThread::~TMountThread()
{
  // Only a finished thread may go; one still running is waited for.
  if (isRunning())
    wait();
  // Balances WorkerStarting. A thread that was never started was not counted and must not lower
  // the count.
  if (FCounted)
    WorkerEnded();
}

void TMountThread::Start()
{
  // Counted before start(), so there is no moment in which the thread runs uncounted.
  FCounted = true;
  WorkerStarting();
  start();
}

void TMountThread::run()
{
  // Covers a thread launched through QThread's own start(), which bypasses Start.
  if (!FCounted) {
    FCounted = true;
    WorkerStarting();
  }
  Execute();
}

// The method called fills StatusText, which then gets a heading that names the mount style. For
// WOL and scripts there is nothing to do here; their text only tells that the main thread does the
// work.
void TMountThread::Execute()
{
  ThreadLabel = QString::number(CurrentThreadNumber()) + QStringLiteral(" (") + Share.MenuTitle + u')';
  WriteSystemLog(QStringLiteral("VLK4: THREADID = ") + ThreadLabel + QStringLiteral(" - STARTED MOUNTING THREAD"));
  switch (Share.ShareType) {
  case stSMB:
  case stAFP:
  case stNFS:
  case stWebDav:
  case stFTP:
    if (Share.MountStyle == msCommandline)
      MountWithCommandline(StatusText);
    else
      MountWithNetFS(StatusText);
    break;
  case stSSHFS:
    MountSSHFS(StatusText);
    break;
  case stSSH:
    OpenSSHSession(StatusText);
    break;
  case stWOL:
  case stScript:
    break;
  default:
    StatusText = QStringLiteral("ERROR: Unsupported Network Share Type");
    break;
  }
  if (Share.ShareType == stWOL)
    StatusText = QStringLiteral("WOL Already executed in main thread");
  else if (Share.ShareType == stScript)
    StatusText = QStringLiteral("SCRIPT Will be executed in main thread");
  else
    StatusText = QStringLiteral("Mount/Open Networkshare feedback (") +
                 (Share.MountStyle == msCommandline ? QStringLiteral("Commandline") : QStringLiteral("SystemDefault")) +
                 QStringLiteral("): \n") + StatusText;
  SynchronizeWithGUI([this] { ShowStatus(); });
  WriteSystemLog(QStringLiteral("VLK4: THREADID = ") + ThreadLabel + QStringLiteral(" - FINISHED MOUNTING THREAD"));
}

void TMountThread::ShowStatus()
{
  if (OnShowStatus)
    OnShowStatus(StatusText);
}

// Gives the mount points one per line. Local volumes are left out, and so are the "map " entries,
// which macOS lists for its automounter.
void TMountThread::GetNetworkMountPoints(QString& List)
{
  List.clear();
  for (const MountEntry& E : Mounts().Read()) {
    if (E.Local || E.From.startsWith(QLatin1String("map ")))
      continue;
    if (!List.isEmpty())
      List += u'\n';
    List += E.MountPoint;
  }
}

// Picks a folder that no network mount uses. With the custom folder "/mnt/net", remote path
// "/data/a" and server "nas" it gives "/mnt/net/data_a (nas)", then "/mnt/net/data_a (nas) (1)" if
// that is taken. Path stays empty when the custom folder is blank or "/", or when creation fails.
// It also rewrites Share.CustomMountPath as an absolute path without its trailing slash.
void TMountThread::GetUniqueMountPath(QString& Path, bool CreateFolder)
{
  Path.clear();
  const QString Trimmed = Share.CustomMountPath.trimmed();
  if (Trimmed.isEmpty() || Trimmed == QLatin1String("/"))
    return;
  QString List;
  GetNetworkMountPoints(List);
  Share.CustomMountPath = AbsoluteMountPath(Share.CustomMountPath);
  QString Name = Share.RemotePath;
  if (Name.startsWith(u'/'))
    Name.remove(0, 1);
  // Slashes become underscores, so a deep remote path yields a single folder name.
  Name = Name.replace(u'/', u'_').trimmed();
  // The server names a folder too: it may not climb out of the custom folder either.
  const QString Server = QString(Share.URL).replace(u'/', u'_');
  QString Folder = Share.CustomMountPath;
  if (Folder.endsWith(u'/'))
    Folder.chop(1);
  Share.CustomMountPath = Folder;
  QString Base;
  if (Share.CustomIsMountPoint)
    Base = Folder;
  else if (!Name.isEmpty())
    Base = Folder + u'/' + Name + QStringLiteral(" (") + Server + u')';
  else
    Base = Folder + u'/' + ShareTypeShortName(Share.ShareType) + QStringLiteral(" (") + Server + u')';
  // Compared in lower case, so names differing only in the case of ASCII letters count as taken.
  // The search finds text anywhere in the list, so a path that merely begins a mounted one is
  // passed over too.
  const QString Taken = AsciiLower(List);
  Path = Base;
  for (int N = 1; Taken.contains(AsciiLower(Path)); ++N)
    Path = Base + QStringLiteral(" (") + QString::number(N) + u')';
  if (CreateFolder && !EnsureFolder(Path))
    Path.clear();
}

// Each failed check adds its reason to Result and returns before a folder is made or a command
// run. The same Result later carries the command and the tool's output, which makes it the whole
// report for the user.
void TMountThread::MountWithCommandline(QString& Result)
{
  WriteSystemLog(QStringLiteral("VLK4: COMMANDLINE MOUNT --  ") + ThreadLabel);
  Result = QStringLiteral("Mount attempt through Commandline:\n");
  const TNetworkShareType Type = Share.ShareType;
  if (Share.URL.isEmpty()) {
    Result += QStringLiteral("\n- Error - Missing server name of IP address");
    return;
  }
  // WebDAV alone may do without a path: the server's root is then mounted.
  if (Share.RemotePath.isEmpty() && Type != stWebDav) {
    Result += QStringLiteral("\n- Error - Remote path on server missing");
    return;
  }
  if (Share.CustomMountPath.isEmpty()) {
    Result += QStringLiteral("\n- Error - No custom path defined (required for commandline)");
    return;
  }
  if (Share.CustomMountPath.startsWith(QLatin1String("/Volumes"))) {
    Result += QStringLiteral("\n- Error - Commandline mounts are not allowed in /Volumes");
    return;
  }
  if (Type != stSMB && Type != stAFP && Type != stNFS && Type != stWebDav && Type != stFTP) {
    Result += QStringLiteral("\n- Error - Share type not supported by command line mounting");
    return;
  }

  // User names need no check here, since in these commands they follow "//" and never open an
  // argument.
  if (const QString Field = OptionLikeField(Share, false); !Field.isEmpty()) {
    Result += QStringLiteral("\n- Error - ") + OptionLikeText(Field);
    return;
  }

  // Every part between the double quotes is shell-quoted after its encoding.
  const QString DomainPart = (Type == stSMB && !Share.Domain.isEmpty()) ? ShellQuoted(Share.Domain) + u';' : QString();
  QString UserPart, EncodedPassword;
  if (Share.UseLogin && !Share.Username.isEmpty()) {
    PercentEncode(UserPart, Share.Username, URLUserInfoChars);
    UserPart = ShellQuoted(UserPart);
  }
  const bool HasPassword = Share.UseLogin && !Share.Password.isEmpty();
  if (HasPassword) {
    PercentEncode(EncodedPassword, Share.Password, URLUserInfoChars);
    EncodedPassword = ShellQuoted(EncodedPassword);
  }
  // A port of 0 means none was set; for the other types the port is not used.
  const QString PortPart =
      ((Type == stWebDav || Type == stFTP) && Share.Port != 0) ? u':' + QString::number(Share.Port) : QString();
  // Each option ends with a space because the command is joined from its pieces without
  // separators.
  QString OptionsPart = Share.MountReadOnly ? QStringLiteral("-o rdonly ") : QString();
  if (!Share.CMDOptions.trimmed().isEmpty())
    OptionsPart += Share.CMDOptions.trimmed() + u' ';

  QString MountPath;
  if (Share.CustomIsMountPoint) {
    // Made absolute here too, so that "~" or a relative folder never lands in the current folder.
    if (!Share.CustomMountPath.trimmed().isEmpty())
      Share.CustomMountPath = AbsoluteMountPath(Share.CustomMountPath);
    MountPath = Share.CustomMountPath.trimmed().isEmpty() ? QString() : Share.CustomMountPath;
  } else {
    GetUniqueMountPath(MountPath);
  }
  QString UniquePath;
  // Asked for the report only, hence without creating a folder. A folder just made above is not
  // yet a mount point, so in that case the same name comes back.
  GetUniqueMountPath(UniquePath, false);
  Result += QStringLiteral("\n- Custom is mount point: ") +
            (Share.CustomIsMountPoint ? QStringLiteral("Yes") : QStringLiteral("No"));
  Result += QStringLiteral("\n- Custom path: ") + Share.CustomMountPath;
  Result += QStringLiteral("\n- Unique path: ") + UniquePath;
  Result += QStringLiteral("\n- Mount path: ") + MountPath;
  if (MountPath.isEmpty()) {
    Result += QStringLiteral("\n- Error - Invalid (empty) mount path");
    return;
  }
  if (!EnsureFolder(MountPath)) {
    Result += QStringLiteral("\n- Error - Unable to access or create mount path");
    return;
  }
  // The path follows the server directly: "data" must become "/data" to give "//nas/data", or
  // "nas:/data" for NFS.
  if (!Share.RemotePath.startsWith(u'/'))
    Share.RemotePath.prepend(u'/');

  const QString QuotedMountPath = u'"' + ShellQuoted(MountPath) + u'"';
  // The command is built twice: to run, and to show with the password field replaced.
  auto BuildCommand = [&](const QString& PasswordField) -> QString {
    // NFS takes server:path instead of a URL and carries no login, so PasswordField is not used.
    if (Type == stNFS)
      return QStringLiteral("mount_nfs ") + OptionsPart + u'"' + ShellQuoted(Share.URL) + u':' +
             ShellQuoted(Share.RemotePath) + u'"' + u' ' + QuotedMountPath;
    QString Tool, Start;
    switch (Type) {
    case stSMB:
      Tool = QStringLiteral("mount_smbfs ");
      Start = QStringLiteral("\"//");
      break;
    case stAFP:
      Tool = QStringLiteral("mount_afp ");
      Start = QStringLiteral("\"afp://");
      break;
    case stWebDav:
      Tool = QStringLiteral("mount_webdav ");
      Start = Share.WebDavUseSSL ? QStringLiteral("\"https://") : QStringLiteral("\"http://");
      break;
    default:
      Tool = QStringLiteral("mount_ftp ");
      Start = QStringLiteral("\"ftp://");
      break;
    }
    const QString PasswordPart = HasPassword ? u':' + PasswordField : QString();
    const QString Server = ShellQuoted(Share.URL);
    QString Authority;
    // The "@" is written only if something stands before it. An SMB result looks like mount_smbfs
    // "//DOM;ann:PASSWORD@nas/data" "/mnt/net/data (nas)".
    if (!DomainPart.isEmpty() || !UserPart.isEmpty() || !PasswordPart.isEmpty())
      Authority = DomainPart + UserPart + PasswordPart + u'@' + Server + PortPart;
    else
      Authority = Server + PortPart;
    QString Path;
    PercentEncode(Path, Share.RemotePath, URLPathChars);
    return Tool + OptionsPart + Start + Authority + ShellQuoted(Path) + u'"' + u' ' + QuotedMountPath;
  };
  const QString Command = BuildCommand(EncodedPassword);
  // The report gets the word PASSWORD in place of the password field, while the rest of the
  // command is shown as it is run.
  Result += QStringLiteral("\n- CMD: ") + BuildCommand(QStringLiteral("PASSWORD"));
  // The whole command is one argument to sh, which splits it again; this is why the parts were
  // quoted above.
  const ProcessResult Run = Processes().Run(QStringLiteral("sh"), {QStringLiteral("-c"), Command});
  if (!Run.Success())
    Result += QStringLiteral("- Error - Possible error occured. Shell may have returned a fail code");
  if (!Run.Output.isEmpty())
    Result += QStringLiteral("\n- Result: ") + Run.Output;
  else
    Result +=
        QStringLiteral("\n- Result: Mount request did not return an error (not a guarantee that it worked though!)");
}
