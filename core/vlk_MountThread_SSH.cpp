// The mount thread's SSHFS route and its SSH sessions in a terminal window.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/vlk_MountThread.h"
#include "platform/NamedPipe.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessRunner.h"
#include "platform/ProcessStarter.h"
#include "platform/TerminalLauncher.h"

namespace {

QString Quoted(const QString& Value)
{
  return u'"' + ShellQuoted(Value) + u'"';
}

QString WorkFolder()
{
  return QDir::homePath() + QStringLiteral("/tmp");
}

bool EnsureWorkFolder()
{
  const QString Folder = WorkFolder();
  if (QFileInfo(Folder).isDir())
    return true;
  if (!QDir().mkpath(Folder))
    return false;
  QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return true;
}

// Removes the program's own left-over session scripts ("*.tmp" with our prefix) from the
// work folder, but never Keep, and nothing that is not a plain file.
void RemoveOldSessionScripts(const QString& Keep = QString())
{
  const QDir Folder(WorkFolder());
  const QStringList Names = Folder.entryList({SessionScriptPrefix + QStringLiteral("*.tmp")},
                                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  for (const QString& Name : Names) {
    const QString Path = Folder.filePath(Name);
    const QFileInfo Info(Path);
    if (Path != Keep && Info.isFile() && !Info.isSymLink())
      QFile::remove(Path);
  }
}

// The script's name in the work folder: the server's name characters, or a fresh TMPnnnnn.tmp.
QString SessionScriptPath(const QString& Server)
{
  QString Name;
  for (const QChar C : Server)
    if (C == u'-' || C == u'.' || (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'))
      Name += C;
  const QString Base = WorkFolder() + u'/' + SessionScriptPrefix;
  if (!Name.isEmpty())
    return Base + Name;
  for (int N = 0; N < 100000; ++N) {
    const QString Candidate = Base + QStringLiteral("TMP%1.tmp").arg(N, 5, 10, QLatin1Char('0'));
    if (!QFileInfo::exists(Candidate) && !QFileInfo(Candidate).isSymLink())
      return Candidate;
  }
  return Base + QStringLiteral("TMP99999.tmp");
}

} // namespace

QString SSHFailureReason(const QString& SSHMessages)
{
  const QString M = SSHMessages.trimmed();
  if (M.isEmpty())
    return QString();
  if (M.contains(QLatin1String("Host key verification failed")))
    return QStringLiteral("Unknown or changed host key");
  if (M.contains(QLatin1String("Permission denied")))
    return QStringLiteral("Wrong password");
  if (M.contains(QLatin1String("Connection refused")))
    return QStringLiteral("Connection refused");
  return M.mid(M.lastIndexOf(u'\n') + 1).trimmed();
}

QString SSHCommandWord(const QString& Word)
{
  QString Split; // for sshfs's own split at blanks
  for (const QChar C : Word) {
    if (C == u' ' || C == u'\\')
      Split += u'\\';
    Split += C;
  }
  QString Option; // for the option parser's split at commas
  for (const QChar C : Split) {
    if (C == u',' || C == u'\\')
      Option += u'\\';
    Option += C;
  }
  return Option;
}

void TMountThread::MountSSHFS(QString& Result)
{
  const QString SSHFS = PlatformPaths::SSHFS();
  Result = QStringLiteral("Attempting to mount an SSHFS connection\n- Server: ") + Share.URL;
  if (!Share.Username.isEmpty())
    Result += QStringLiteral("\n  User: ") + Share.Username;
  const bool WithPassword = !Share.Password.isEmpty();
  Result +=
      QStringLiteral("\n  Authentication: ") + (WithPassword ? QStringLiteral("Password") : QStringLiteral("SSH keys"));
  if (!QFileInfo(SSHFS).isFile()) {
    Result += QStringLiteral("\n- ERROR: SSHFS binary cannot be found (/usr/local/bin/sshfs) - is macFUSE installed?");
    return;
  }
  if (Share.Username.trimmed().isEmpty()) {
    Result += QStringLiteral("\n- ERROR: Username missing (required)");
    return;
  }
  if (const QString Field = OptionLikeField(Share, true); !Field.isEmpty()) {
    Result += QStringLiteral("\n- ERROR: ") + OptionLikeText(Field);
    return;
  }
  QString Version = Processes().Run(SSHFS, {QStringLiteral("-V")}).Output;
  while (Version.endsWith(u'\n'))
    Version.chop(1);
  Result += QStringLiteral("\n- ") + Version.replace(u'\n', QStringLiteral("\n  "));

  QString RemotePath = Share.RemotePath.trimmed();
  if (RemotePath.isEmpty()) {
    RemotePath = QStringLiteral("/");
  } else if (RemotePath != QLatin1String("/")) {
    if (!RemotePath.startsWith(u'/'))
      RemotePath.prepend(u'/');
    if (!RemotePath.endsWith(u'/'))
      RemotePath += u'/';
  }
  const QString Target = Share.Username + u'@' + Share.URL + u':' + RemotePath;
  QString MountPath;
  GetUniqueMountPath(MountPath);

  // macOS sshfs names the volume; Linux sshfs refuses the option.
  QString VolumeName;
  if (ToolForm == TToolForm::MacOS && !Share.CMDOptions.toLower().contains(QLatin1String("-o volname"))) {
    const qsizetype Local = Share.URL.indexOf(QLatin1String(".local"), 0, Qt::CaseInsensitive);
    VolumeName = Local < 0 ? Share.URL : Share.URL.left(Local);
    const QString Name = Share.RemotePath.mid(Share.RemotePath.lastIndexOf(u'/') + 1).trimmed();
    if (!Name.isEmpty())
      VolumeName += u' ' + Name;
  }
  const QString VolumeOption = VolumeName.isEmpty() ? QString() : QStringLiteral(" -o volname=") + Quoted(VolumeName);
  const QString Port = QString::number(Share.Port);

  if (!WithPassword) {
    Result += QStringLiteral("\n- Relying on SSH keys being installed on server, or manual password entry");
    const QString Command = Quoted(SSHFS) + u' ' + Quoted(Target) + u' ' + Quoted(MountPath) + QStringLiteral(" -p ") +
                            Port + u' ' + Share.CMDOptions + VolumeOption;
    Result += QStringLiteral("\n- CMD: ") + Command;
    const ProcessResult Run = Processes().Run(QStringLiteral("sh"), {QStringLiteral("-c"), Command});
    if (!Run.Output.isEmpty())
      Result += QStringLiteral("\n- ") + Run.Output;
    if (!Run.Success()) {
      FailureReason = QStringLiteral("sshfs exit status ") + QString::number(Run.ExitCode);
      Result += QStringLiteral("\n- ERROR: SSHFS mount failed (") + FailureReason + u')';
    }
    return;
  }

  Result += QStringLiteral("\n- WARNING: Using SSHPASS to login with password which is NOT SECURE!");
  const QStringList Options = Share.CMDOptions.split(u' ', Qt::SkipEmptyParts);
  const QString OptionsText = Share.CMDOptions.isEmpty() ? QString() : u' ' + Share.CMDOptions;
  const QString SSHPass = SSHPassDir + QStringLiteral("sshpass");
  const QMap<QString, QString> Secret{{QStringLiteral("SSHPASS"), Share.Password}};
  if (ToolForm == TToolForm::MacOS) {
    // sshfs stays in the foreground under sshpass, and both live as long as the volume.
    QStringList Args{QStringLiteral("-e"), SSHFS, QStringLiteral("-f"), Target, MountPath, QStringLiteral("-p"), Port};
    Args += Options;
    if (!VolumeName.isEmpty())
      Args << QStringLiteral("-o") << QStringLiteral("volname=") + VolumeName;
    const bool Started = Starter().Start(SSHPass, Args, Secret);
    Result += QStringLiteral("\n\"") + ShellQuoted(SSHPassDir) + QStringLiteral("sshpass\" -e ") + SSHFS +
              QStringLiteral(" -f ") + Quoted(Target) + u' ' + Quoted(MountPath) + QStringLiteral(" -p ") + Port +
              OptionsText + VolumeOption;
    if (!Started)
      Result += QStringLiteral("\n- ERROR: SSHFS mount failed (sshpass could not be started)");
    return;
  }
  // Linux: sshfs runs ssh through sshpass, which takes the password from the environment;
  // sshfs returns once the volume is mounted, so its exit status tells whether it worked.
  // sshfs answers every failed login with status 1; ssh's own messages, written to a
  // private file, say why.
  const QString SSHCommand = SSHPass + QStringLiteral(" -e ssh");
  QTemporaryDir LogFolder(QDir::tempPath() + QStringLiteral("/velkaro-ssh-XXXXXX"));
  const QString SSHLog = LogFolder.isValid() ? LogFolder.filePath(QStringLiteral("ssh.log")) : QString();
  QStringList Args{Target, MountPath, QStringLiteral("-p"), Port};
  Args += Options;
  Args << QStringLiteral("-o")
       << QStringLiteral("ssh_command=") + SSHCommandWord(SSHPass) + QStringLiteral(" -e ssh") +
              (SSHLog.isEmpty() ? QString() : QStringLiteral(" -E ") + SSHCommandWord(SSHLog));
  Result += u'\n' + Quoted(SSHFS) + u' ' + Quoted(Target) + u' ' + Quoted(MountPath) + QStringLiteral(" -p ") + Port +
            OptionsText + QStringLiteral(" -o ssh_command=") + Quoted(SSHCommand);
  const ProcessResult Run = Processes().RunWithEnvironment(SSHFS, Args, Secret);
  if (!Run.Output.isEmpty())
    Result += QStringLiteral("\n- ") + Run.Output;
  if (Run.Success())
    return;
  if (!Run.Started) {
    Result += QStringLiteral("\n- ERROR: SSHFS mount failed (sshfs could not be started)");
    FailureReason = QStringLiteral("sshfs could not be started");
    return;
  }
  QString Messages;
  if (QFile Log(SSHLog); !SSHLog.isEmpty() && Log.open(QIODevice::ReadOnly))
    Messages = QString::fromUtf8(Log.read(16384)).trimmed();
  FailureReason = SSHFailureReason(Messages);
  Result += QStringLiteral("\n- ERROR: SSHFS mount failed (sshfs exit status ") + QString::number(Run.ExitCode) + u')';
  if (!FailureReason.isEmpty())
    Result += QStringLiteral(": ") + FailureReason;
  else
    FailureReason = QStringLiteral("sshfs exit status ") + QString::number(Run.ExitCode);
  for (const QString& Line : Messages.split(u'\n', Qt::SkipEmptyParts))
    Result += QStringLiteral("\n  ssh: ") + Line.trimmed();
}

void TMountThread::OpenSSHSession(QString& Result)
{
  Result = QStringLiteral("Attempt to open an SSH connection to \"") + Share.URL + u'"';
  if (!Share.Username.isEmpty())
    Result += QStringLiteral(" as user \"") + Share.Username + u'"';
  // ssh takes a first word that begins with "-" for an option, even an option that runs a command.
  if (const QString Field = OptionLikeField(Share, Share.UseLogin); !Field.isEmpty()) {
    Result += QStringLiteral("\n- ERROR: ") + OptionLikeText(Field);
    return;
  }
  EnsureWorkFolder();
  RemoveOldSessionScripts();
  const QString Script = SessionScriptPath(Share.URL);
  std::unique_ptr<OwnerOnlyFIFO> Pipe;
  if (Share.UseLogin && !Share.Password.isEmpty())
    Pipe = std::make_unique<OwnerOnlyFIFO>(Script + QStringLiteral(".pipe"));
  // Something else under the pipe's name is never handed to sshpass: ssh then asks for the
  // password in the terminal.
  const bool WithPassword = Pipe && Pipe->Created();

  QString SSHLine;
  const QString Port = QString::number(Share.Port);
  if (WithPassword)
    SSHLine = Quoted(SSHPassDir + QStringLiteral("sshpass")) + QStringLiteral(" -f ") +
              Quoted(Script + QStringLiteral(".pipe")) + QStringLiteral(" ssh -o StrictHostKeyChecking=accept-new ") +
              Quoted(Share.Username) + u'@' + Quoted(Share.URL) + QStringLiteral(" -p ") + Port;
  else if (Share.UseLogin)
    SSHLine =
        PlatformPaths::SSH() + u' ' + Quoted(Share.Username) + u'@' + Quoted(Share.URL) + QStringLiteral(" -p ") + Port;
  else
    SSHLine = PlatformPaths::SSH() + u' ' + Quoted(Share.URL) + QStringLiteral(" -p ") + Port;
  const QString Text = QStringList{QStringLiteral("#!/bin/bash"), QStringLiteral("clear"),
                                   QStringLiteral("rm ") + Quoted(Script), SSHLine}
                           .join(u'\n') +
                       u'\n';
  // A stale script or a link under the name is replaced, never written through. The script
  // is owner-only from its creation on: it names the user, the server and the password pipe.
  QFile::remove(Script);
  QFile File(Script);
  const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const QByteArray Content = Text.toUtf8();
  bool Saved = File.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly);
  const bool Created = Saved;
  Saved = Saved && File.write(Content) == Content.size() && File.flush();
  File.close();
  // A umask that takes the owner's rights away is overruled.
  Saved = Saved && File.setPermissions(OwnerOnly);
  if (!Saved && Created)
    File.remove();

  bool Started = false;
  if (Saved) {
    if (ToolForm == TToolForm::MacOS) {
      const QStringList Statements{
          QStringLiteral("tell application \"Terminal\""),
          QStringLiteral("if it is running then"),
          QStringLiteral("tell application \"Terminal\""),
          QStringLiteral("do script"),
          QStringLiteral("end tell"),
          QStringLiteral("end if"),
          QStringLiteral("activate"),
          QStringLiteral("set currentTab to do script \"") + Script + QStringLiteral("\" in front window"),
          QStringLiteral("end tell"),
      };
      QStringList Args;
      for (const QString& S : Statements)
        Args << QStringLiteral("-e") << S;
      Started = Processes().Run(QStringLiteral("osascript"), Args).Success();
    } else {
      Started = Terminal().RunScript(Script);
    }
  }
  if (Pipe) {
    if (Started && WithPassword)
      Pipe->WriteWhenOpened(Share.Password.toUtf8() + '\n', SessionPipeWaitMS);
    Pipe->Remove();
  }
  // The script just written may not have started yet (no password to wait for): keep it.
  RemoveOldSessionScripts(Script);
}
