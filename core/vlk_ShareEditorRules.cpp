/*
 * Turns a share type or a whole share definition into plain values for an editor to show: the
 * starting port and options on one side, a warning text with links on the other. The functions
 * keep no state and touch no control, so the same input gives the same result. ShareTypeDefaults
 * builds on DefaultPortForType, and ShareWarningFor asks ShareWarningVisible first and fills in
 * texts only for a visible panel. The switches of those two warning functions therefore have to
 * agree on the types they handle.
 */
#include "core/vlk_ShareEditorRules.h"

namespace {

const QString WebDAVArticle = QStringLiteral("https://en.wikipedia.org/wiki/WebDAV");
const QString FileZillaSite = QStringLiteral("https://filezilla-project.org/");
const QString ForkliftSite = QStringLiteral("https://binarynights.com/");
const QString FUSESite = QStringLiteral("https://github.com/libfuse/libfuse");
const QString SSHFSSite = QStringLiteral("https://github.com/libfuse/sshfs");
const QString KeyArticleCaption = QStringLiteral("Quenhart.com: SSH Login without a Password");
const QString KeyArticle = QStringLiteral("https://www.quenhart.com/ssh-login-without-a-password/");
const QString KeySeeAlso = QStringLiteral("For more in depht info see:");

// Shared by the SSH and SSHFS warnings. The SSHFS case searches this text for its first "SSH" and
// replaces it there, so a new wording must still contain that word.
QString KeyAdviceText()
{
  return QStringLiteral("Using SSH with an automatically entered password is not very secure. A better alternative is "
                        "setting up SSH authentication keys and leaving the password blank. To use this: Click "
                        "\"Install SSH Key\", which initially requires a Password to install these keys. Once the keys "
                        "are installed, please blank the password.");
}

// The SSHFS case replaces every "SSH" in this text, so the three letters may stand here only as
// the name of the protocol.
QString NoCredentialsText()
{
  return QStringLiteral("When entering no login credentials, SSH will asume the username that is \ncurrently logged in "
                        "on this Mac. The user may have to enter the password manually.");
}

// SSHFSPath is only printed. Whether the tool exists is decided by the caller, through
// SSHFSInstalled.
QString MissingToolsText(const QString& SSHFSPath)
{
  return QStringLiteral("Your computer does not seem to have FUSE 3 and SSHFS installed (") + FUSESite +
         QStringLiteral(").\nYou can define an SSHFS share, but without these tools installed, SSHFS will NOT "
                        "work.\nTo check if SSHFS is installed, the file \"") +
         SSHFSPath + QStringLiteral("\" must exist.");
}

} // namespace

// WebDavUseSSL counts for stWebDav alone, which starts with 443 when it is set and 80 when it is
// not.
qint32 DefaultPortForType(TNetworkShareType ShareType, bool WebDavUseSSL)
{
  switch (ShareType) {
  case stWebDav:
    return WebDavUseSSL ? 443 : 80;
  case stFTP:
    return 21;
  case stSSHFS:
  case stSSH:
    return 22;
  default:
    return 0;
  }
}

// Starts from the defaults of the structure, so a type without a case below changes nothing but
// the port: stFTP gives port 21 and leaves the options, the login and Wake-on-LAN alone.
TShareTypeDefaults ShareTypeDefaults(TNetworkShareType ShareType, bool WebDavUseSSL)
{
  TShareTypeDefaults D;
  D.Port = DefaultPortForType(ShareType, WebDavUseSSL);
  switch (ShareType) {
  case stNFS:
    // Linux's mount.nfs refuses the Unicode normalisation option "nfc" of other systems.
    D.SetOptions = true;
    D.Options = QStringLiteral("-o vers=4");
    D.LoginOff = true;
    break;
  case stSSHFS:
    D.SetOptions = true;
    D.Options = QStringLiteral("-o follow_symlinks");
    break;
  case stWOL:
    D.SendWOL = true;
    break;
  default:
    break;
  }
  return D;
}

// For SSH, the one setup without a warning is a login with an empty password, which is how a key
// login is defined. SSHFS asks for the same and for the installed tool as well.
bool ShareWarningVisible(const TNetworkShare& Share, bool SSHFSInstalled)
{
  switch (Share.ShareType) {
  case stNFS:
  case stFTP:
    return true;
  case stWebDav:
    return !Share.WebDavUseSSL;
  case stSSH:
    return !Share.UseLogin || !Share.Password.isEmpty();
  case stSSHFS:
    return !SSHFSInstalled || !Share.UseLogin || !Share.Password.isEmpty();
  default:
    return false;
  }
}

TShareWarning ShareWarningFor(const TNetworkShare& Share, bool SSHFSInstalled, const QString& SSHFSPath)
{
  TShareWarning W;
  W.Visible = ShareWarningVisible(Share, SSHFSInstalled);
  // A hidden panel goes back with Filled still false and without any text.
  if (!W.Visible)
    return W;
  // Set for all types here and taken back in the default branch.
  W.Filled = true;
  switch (Share.ShareType) {
  case stNFS:
    W.Explanation = QStringLiteral(
        "Mac OS X only allows the use of non-privileged ports for NFS.\nTo mount over NFS, your server must allow a "
        "connection over a non-priviliged port (TCP/UDP port 2049).\nAlso notice that NFS does NOT use a "
        "username/password login.");
    break;
  case stWebDav:
    W.Explanation = QStringLiteral("WebDav can be used without SSL (http), however this is not recommened. Please "
                                   "consider using SSL (https).\nNote: Most web-servers will not allow WebDav access "
                                   "without the use of SSL.");
    W.SeeAlso = QStringLiteral("See also:");
    W.Link1 = {QStringLiteral("Wiki WebDAV"), WebDAVArticle};
    break;
  case stFTP:
    W.Explanation = QStringLiteral("Unfortunately, due to limitations of macOS, FTP shares will be mounted "
                                   "READ-ONLY.\nFor Read/Write access please use a 3rd party tool.\n");
    W.SeeAlso = QStringLiteral("Great options:");
    W.Link1 = {QStringLiteral("Filezilla (free)"), FileZillaSite};
    W.Link2 = {QStringLiteral("Forklift (commercial)"), ForkliftSite};
    break;
  case stSSHFS:
    // The missing tool goes before the login advice, because without it the share cannot work
    // whatever login is chosen.
    if (!SSHFSInstalled) {
      W.Explanation = MissingToolsText(SSHFSPath);
      W.SeeAlso = QStringLiteral("See also:");
      W.Link1 = {QStringLiteral("FUSE 3 Project (libfuse)"), FUSESite};
      W.Link2 = {QStringLiteral("SSHFS Project"), SSHFSSite};
    } else if (Share.UseLogin) {
      W.Explanation = KeyAdviceText();
      // Changes the first mention only, 3 being the length of "SSH": "Using SSH with" becomes
      // "Using SSHFS (like SSH) with". The later mentions concern the SSH keys themselves and
      // stay.
      W.Explanation.replace(W.Explanation.indexOf(QStringLiteral("SSH")), 3, QStringLiteral("SSHFS (like SSH)"));
      W.SeeAlso = KeySeeAlso;
      W.Link1 = {KeyArticleCaption, KeyArticle};
    } else {
      W.Explanation = NoCredentialsText().replace(QStringLiteral("SSH"), QStringLiteral("SSHFS"));
      W.SeeAlso = QStringLiteral("");
    }
    break;
  case stSSH:
    if (Share.UseLogin) {
      W.Explanation = KeyAdviceText();
      W.SeeAlso = KeySeeAlso;
      W.Link1 = {KeyArticleCaption, KeyArticle};
    } else {
      W.Explanation = NoCredentialsText();
      W.SeeAlso = QStringLiteral("");
    }
    break;
  // Reached only if ShareWarningVisible comes to accept a type that has no texts here; the panel
  // then keeps its old contents.
  default:
    W.Filled = false;
    break;
  }
  return W;
}
