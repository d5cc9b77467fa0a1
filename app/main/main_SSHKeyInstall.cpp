// Installing the user's SSH key on the selected share's server, so that SSHFS shares and
// SSH sessions log in without a stored password.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

#include "app/main/main.h"
#include "core/vlk_HostKeys.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_ShareList.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessRunner.h"

namespace {

QString InQuotes(const QString& Text)
{
  return u'"' + Text + u'"';
}

// Never ask for a pass phrase: there is no one at a terminal to answer.
const QMap<QString, QString> NoPrompt{{QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("never")}};

// Makes the public key of KeyFile from the private key, which stays as it is.
bool DerivePublicKey(const QString& KeyFile)
{
  // With -y, ssh-keygen reads the private key and prints the public one, which is taken from the
  // output. The time limit of 30 seconds ends a call that hangs.
  const ProcessResult R = Processes().RunWithEnvironment(
      QStringLiteral("ssh-keygen"), {QStringLiteral("-y"), QStringLiteral("-f"), KeyFile}, NoPrompt, 30000);
  const QByteArray Key = R.Output.trimmed().toUtf8();
  if (!R.Success() || Key.isEmpty())
    return false;
  QFile Pub(KeyFile + QStringLiteral(".pub"));
  // A short write counts as a failure too: a key of 400 bytes has to report 401 written, with the
  // line feed.
  if (!Pub.open(QIODevice::WriteOnly | QIODevice::NewOnly) || Pub.write(Key + '\n') != Key.size() + 1) {
    Pub.remove();
    return false;
  }
  Pub.close();
  // Readable for everybody, writable for the owner only, which is mode 644. That suits a public
  // key, which holds no secret.
  Pub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return true;
}

} // namespace

QString TVelkaro::SSHKeyFile()
{
  return QDir::homePath() + QStringLiteral("/.ssh/id_rsa");
}

void TVelkaro::btnInstallSSHKeysClick()
{
  const qint32 Index = SelectedNodeIndex();
  if (Index < 0) {
    AddToLog(QStringLiteral("Installing SSH Keys failed - no server selected"), true);
    return;
  }
  const TNetworkShare Share = ShareList().Share(Index);
  AddToLog(QStringLiteral("Installing SSH Keys for ") + InQuotes(Share.MenuTitle) + QStringLiteral(" (") + Share.URL +
               u')',
           true);
  if (Share.Password.isEmpty() || Share.Username.isEmpty() || Share.URL.isEmpty() || Share.Port == 0) {
    ShowMessageDlg(QString(),
                   QStringLiteral("Unable to install SSH keys.\n\nPlease provide at least:\nUsername, Password and "
                                  "Server addresses."),
                   mtError, TMsgDlgButtons{mbOK});
    AddToLog(QStringLiteral("  Cannot install SSH key files - incomplete info (blank username, password or server "
                            "address, or port=0)"),
             true);
    return;
  }
  // ssh-copy-id takes a user name that begins with "-" for one of its options: refused
  // as every other route refuses it, before a key file or a tool is touched.
  if (const QString Field = OptionLikeField(Share, true); !Field.isEmpty()) {
    const QString Reason = OptionLikeText(Field);
    ShowMessageDlg(QString(), QStringLiteral("Unable to install SSH keys.\n\n") + Reason + u'.', mtError,
                   TMsgDlgButtons{mbOK});
    AddToLog(QStringLiteral("  - ERROR: ") + Reason, false);
    return;
  }

  const QString KeyFile = SSHKeyFile();
  const QString PubFile = KeyFile + QStringLiteral(".pub");
  const QString Names = InQuotes(KeyFile) + QStringLiteral(", ") + InQuotes(PubFile);
  AddToLog(QStringLiteral("  Looking for local SSH Key files (") + Names + u')', false);
  const auto BothExist = [&] { return QFileInfo(KeyFile).isFile() && QFileInfo(PubFile).isFile(); };
  if (!BothExist()) {
    if (QFileInfo(KeyFile).isFile()) {
      // Other servers may trust this private key: the pair is completed, never replaced.
      AddToLog(QStringLiteral("  Missing local file ") + InQuotes(PubFile) + QStringLiteral(" - deriving it from ") +
                   InQuotes(KeyFile),
               false);
      DerivePublicKey(KeyFile);
    } else {
      if (QFileInfo(PubFile).isFile()) {
        AddToLog(QStringLiteral("  Missing local file ") + InQuotes(KeyFile) + QStringLiteral(" - removing orphaned ") +
                     InQuotes(PubFile) + QStringLiteral(" file"),
                 false);
        QFile::remove(PubFile);
      }
      AddToLog(QStringLiteral("  Creating new local SSH Key files (") + Names + u')', false);
      const QString Folder = QFileInfo(KeyFile).absolutePath();
      if (!QFileInfo(Folder).isDir() && QDir().mkpath(Folder))
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      Processes().RunWithEnvironment(
          QStringLiteral("ssh-keygen"),
          {QStringLiteral("-f"), KeyFile, QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-P"), QString()},
          NoPrompt, 120000);
    }
  }
  if (!BothExist()) {
    ShowMessageDlg(QString(),
                   QStringLiteral("Failed creating local SSH keys.\n\nPlease consider generating them manually if "
                                  "possible."),
                   mtError, TMsgDlgButtons{mbOK});
    AddToLog(QStringLiteral("  Failed creating local SSH Keys (") + KeyFile + QStringLiteral(") - bailing"), false);
    return;
  }

  AddToLog(QStringLiteral("  Found local SSH Key files (") + Names + u')', false);
  // A server whose host key the user has never seen gets the password only after the user
  // has seen its fingerprint and said yes.
  const THostKeyCheck HostKey = CheckHostKey(Share.URL, Share.Port);
  if (!HostKey.Known && HostKey.KeyLines.isEmpty()) {
    AddToLog(QStringLiteral("  Host key of ") + HostKey.HostName + QStringLiteral(" is not known, and ") +
                 HostKey.Error,
             false);
  } else if (!HostKey.Known) {
    if (ShowMessageDlg(QString(), HostKeyQuestion(HostKey), mtWarning, TMsgDlgButtons{mbYes, mbNo}) != mrYes) {
      AddToLog(QStringLiteral("  Host key of ") + HostKey.HostName + QStringLiteral(" not accepted (") +
                   HostKey.Fingerprints.join(QStringLiteral(", ")) + QStringLiteral(") - SSH keys not installed"),
               false);
      return;
    }
    QString Error;
    if (!AcceptHostKeys(HostKey, Error)) {
      AddToLog(QStringLiteral("  The accepted host key of ") + HostKey.HostName +
                   QStringLiteral(" could not be saved (") + Error + QStringLiteral(") - SSH keys not installed"),
               false);
      return;
    }
    AddToLog(QStringLiteral("  Host key of ") + HostKey.HostName + QStringLiteral(" accepted (") +
                 HostKey.Fingerprints.join(QStringLiteral(", ")) + QStringLiteral(") and added to ") +
                 HostKey.KnownHostsFile,
             false);
  }
  // The password reaches sshpass through the environment of that one child only.
  const ProcessResult Copy = Processes().RunWithEnvironment(
      PlatformPaths::SSHPassDir() + QStringLiteral("sshpass"),
      {QStringLiteral("-e"), QStringLiteral("/usr/bin/ssh-copy-id"), QStringLiteral("-i"), KeyFile,
       QStringLiteral("-p"), QString::number(Share.Port), QStringLiteral("-o"),
       QStringLiteral("StrictHostKeyChecking=yes"), Share.Username + u'@' + Share.URL},
      {{QStringLiteral("SSHPASS"), Share.Password}}, SSHKeyCopyTimeoutMS);
  if (!Copy.Success()) {
    const QString Text =
        QStringLiteral("Something may have gone wrong installing SSH keys on the server (") + Share.URL + u')';
    ShowMessageDlg(QString(), Text, mtError, TMsgDlgButtons{mbOK});
    AddToLog(QStringLiteral("  ") + Text, false);
    return;
  }
  if (ShowMessageDlg(QString(),
                     QStringLiteral("Looks like SSH keys have been installed.\n\nVerify the keys by leaving the "
                                    "password field empty and trying to open a SSH connection.\n\nWould you like me "
                                    "to empty the password field and give it a try?\n\n(this will close an existing "
                                    "open SSH connection to this server!)"),
                     mtConfirmation, TMsgDlgButtons{mbOK, mbNo}) != mrOK)
    return;

  // The GUI ran meanwhile: the share is found again, and the editor is only used while it shows it.
  const QString GUID = Share.ShareGUID;
  qint32 Now = FindShareIndexByGUID(GUID);
  if (Now < 0)
    return;
  if (SelectedNodeIndex() == Now && edLoginPassword)
    edLoginPassword->clear();
  Now = FindShareIndexByGUID(GUID);
  if (Now < 0)
    return;
  ShareList().Share(Now).Password.clear();

  // A fresh request by hand, so that the key login is tried now whatever the counters say.
  const auto MountAgain = [Form = QPointer<TVelkaro>(this), GUID] {
    const qint32 At = FindShareIndexByGUID(GUID);
    if (Form && At >= 0)
      Form->MountControl().RequestManualMount(At);
  };
  if (Share.Mounted)
    MountControl().RequestUnmount(ShareList().Share(Now), MountAgain);
  else
    MountAgain();
}
