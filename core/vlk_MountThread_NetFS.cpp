// The mount thread's route through the system mount service.

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include "core/vlk_MountThread.h"
#include "platform/NetworkMountService.h"
#include "platform/SystemLog.h"
#include "support/qnh_URLEncoding.h"

namespace {

// Looked up with the signed 16-bit code that MountWithNetFS cuts out of the status, so a key
// outside -32768 to 32767 would never match. The codes 0, 17 and 549 are answered before this
// lookup; an entry for one of them here would never be shown.
const QMap<qint32, QString>& ErrorTexts()
{
  // Built on the first call and only read afterwards. C++ guards the initialisation of a local
  // static, so several mount threads can share the table without a lock.
  static const QMap<qint32, QString> Texts{
      {22, QStringLiteral("Server rejected the connection: Authentication error")},
      {60, QStringLiteral("Unable to reach server")},
      {80, QStringLiteral("Unknown user or invalid password")},
      {-5045, QStringLiteral("Password needs to be changed")},
      {-5046, QStringLiteral("Password change Policy error")},
      {-5996, QStringLiteral("Version of file access protocol not supported by server")},
      {-5997, QStringLiteral("Authentication mechanism not supported by server")},
      {-5998, QStringLiteral("Share point not available")},
      {-5999, QStringLiteral("Account restricted")},
      {-6003, QStringLiteral("Share point not available")},
      {-6004, QStringLiteral("Guest access not supported")},
      {-6005, QStringLiteral("Share already closed")},
      {-6600, QStringLiteral("Internal error")},
      {-6602, QStringLiteral("Mount failed")},
      {-3200, QStringLiteral("Permission denied")},
      {-3201, QStringLiteral("No such file or directory")},
      {-3202, QStringLiteral("No such resource")},
      {-3203, QStringLiteral("Interrupted system service")},
      {-3204, QStringLiteral("I/O error")},
      {-3205, QStringLiteral("No such device or address")},
      {-3208, QStringLiteral("Bad file number")},
      {-3210, QStringLiteral("Try operation again later")},
      {-3211, QStringLiteral("Not enough space")},
      {-3212, QStringLiteral("Permission denied")},
      {-3213, QStringLiteral("Bad address")},
      {-3215, QStringLiteral("Device or resource busy")},
      {-3216, QStringLiteral("File exists")},
      {-3218, QStringLiteral("No such device")},
      {-3221, QStringLiteral("Invalid argument")},
      {-3234, QStringLiteral("Call would block, so was aborted")},
      {-3237, QStringLiteral("Socket operation on non-socket")},
      {-3238, QStringLiteral("Destination address required")},
      {-3240, QStringLiteral("Protocol wrong type for socket")},
      {-3241, QStringLiteral("Protocol not available")},
      {-3242, QStringLiteral("Protocol not supported")},
      {-3243, QStringLiteral("Socket type not supported")},
      {-3244, QStringLiteral("Operation not supported on socket")},
      {-3247, QStringLiteral("Address already in use")},
      {-3248, QStringLiteral("Can't assign requested address")},
      {-3249, QStringLiteral("Network is down")},
      {-3250, QStringLiteral("Network is unreachable")},
      {-3251, QStringLiteral("Network dropped connection on reset")},
      {-3252, QStringLiteral("Software caused connection abort")},
      {-3253, QStringLiteral("Connection reset by peer")},
      {-3254, QStringLiteral("No buffer space available")},
      {-3255, QStringLiteral("Socket is already connected")},
      {-3256, QStringLiteral("Socket is not connected")},
      {-3257, QStringLiteral("Can't send after socket shutdown")},
      {-3258, QStringLiteral("Too many references: can't splice")},
      {-3259, QStringLiteral("Connection timed out")},
      {-3260, QStringLiteral("Connection refused")},
      {-3263, QStringLiteral("Host is down")},
      {-3264, QStringLiteral("No route to host")},
  };
  return Texts;
}

// Second choice after ErrorTexts: asked only for NFS shares and only when ErrorTexts has no entry
// for the code. A key added to both tables would show only the ErrorTexts wording.
const QMap<qint32, QString>& NFSErrorTexts()
{
  static const QMap<qint32, QString> Texts{
      {1, QStringLiteral("Owner specific Permission error: Not Owner")},
      {2, QStringLiteral("No such file or directory")},
      {5, QStringLiteral("I/O error while processing the requested operation")},
      {6, QStringLiteral("I/O error, No such device or address")},
      {13, QStringLiteral("Permission denied")},
  };
  return Texts;
}

} // namespace

void TMountThread::MountWithNetFS(QString& Result)
{
  WriteSystemLog(QStringLiteral("VLK4: THREADID = ") + ThreadLabel + QStringLiteral(" - NETFSMOUNTURLSYNC MOUNT"));
  Result = QStringLiteral("Mount attempt with Calling Apple NetFS API:\n");
  // "~" and relative folders are made absolute before anything looks at them.
  if (Share.UseCustomPath && !Share.CustomMountPath.trimmed().isEmpty())
    Share.CustomMountPath = AbsoluteMountPath(Share.CustomMountPath);
  if (Share.UseCustomPath && Share.CustomMountPath.contains(QLatin1String("/Volumes"))) {
    Result += QStringLiteral("- WARNING - Custom mount path in /Volumes not allowed, using default path instead");
    Share.CustomMountPath.clear();
    Share.UseCustomPath = false;
  }
  const TNetworkShareType Type = Share.ShareType;
  if (Type != stSMB && Type != stAFP && Type != stNFS && Type != stWebDav && Type != stFTP) {
    Result += QStringLiteral("- ERROR - Unsupported share type for NetFS API");
    return;
  }
  if (Share.URL.isEmpty()) {
    Result += QStringLiteral("- ERROR - Missing server (blank)");
    return;
  }
  if (Share.RemotePath.isEmpty() && Type != stWebDav) {
    Result += QStringLiteral("- ERROR - Missing remote path on server (blank)");
    return;
  }
  if (const QString Field = OptionLikeField(Share, false); !Field.isEmpty()) {
    Result += QStringLiteral("- ERROR - ") + OptionLikeText(Field);
    return;
  }
  // SMB and WebDAV logins travel in line-based credential files, where a line break would
  // start a line of its own; an FTP login travels in the server's line-based commands, where
  // it would send a command of its own.
  if (Type == stSMB || Type == stWebDav || Type == stFTP) {
    const auto HasLineBreak = [](const QString& V) { return V.contains(u'\n') || V.contains(u'\r'); };
    if ((Share.UseLogin && (HasLineBreak(Share.Username) || HasLineBreak(Share.Password))) ||
        (Type == stSMB && HasLineBreak(Share.Domain))) {
      Result +=
          QStringLiteral("- ERROR - Line break in user name, password or domain (not allowed for SMB, WebDAV and FTP)");
      return;
    }
  }
  const bool HasUser = !Share.Username.isEmpty();
  const bool HasPassword = !Share.Password.isEmpty();
  if (Share.UseLogin && (!HasUser || !HasPassword))
    Result += QStringLiteral("- CAUTION: Login with credentials set, using Guest login (credentials missing)");

  NetworkMountRequest Request;
  NetworkMountAddress Parts;
  static const char* const Schemes[] = {"smb", "afp", "nfs", "http", "ftp"};
  Parts.Scheme = QLatin1String(Type == stWebDav && Share.WebDavUseSSL ? "https" : Schemes[Type - stSMB]);
  Parts.Domain = Type == stSMB ? Share.Domain : QString();
  Parts.Server = Share.URL;
  Parts.Port = (Type == stWebDav || Type == stFTP) ? Share.Port : 0;

  QString Address = Share.URL;
  if ((Type == stWebDav || Type == stFTP) && Share.Port != 0)
    Address += u':' + QString::number(Share.Port);
  if (!Share.RemotePath.startsWith(u'/'))
    Share.RemotePath.prepend(u'/');
  QString EncodedPath;
  PercentEncode(EncodedPath, Share.RemotePath, URLPathChars);
  Address += EncodedPath;
  Parts.Path = Share.RemotePath;
  Request.Address = Parts;

  if (Share.UseLogin) {
    NetworkMountOpenOptions Open;
    if (HasUser && HasPassword) {
      Open.UIOption = Share.UseCustomPath ? QStringLiteral("ForceUI") : QStringLiteral("NoUI");
      Result += QStringLiteral("\n- LOGIN: Username and Password known - User login with hidden window");
    } else if (HasUser) {
      Open.UIOption = QStringLiteral("ForceUI");
      Result += QStringLiteral("\n- LOGIN: Username known, missing Password - Show login window");
    } else if (!HasPassword) {
      Open.Guest = true;
      Result += QStringLiteral("\n- LOGIN: Username and Password missing - Assuming Guest login");
    }
    Request.OpenOptions = Open;
    if (HasUser)
      Request.User = Share.Username;
    if (HasPassword)
      Request.Password = Share.Password;
  } else {
    Result += QStringLiteral("\n- LOGIN -- No login");
  }

  if (Type == stSMB && !Share.Domain.isEmpty())
    Address = Share.Domain + u';' + Address;
  switch (Type) {
  case stSMB:
    Address.prepend(QStringLiteral("smb://"));
    break;
  case stAFP:
    Address.prepend(QStringLiteral("afp://"));
    break;
  case stNFS:
    Address.prepend(QStringLiteral("nfs://"));
    break;
  case stWebDav:
    Address.prepend(Share.WebDavUseSSL ? QStringLiteral("https://") : QStringLiteral("http://"));
    break;
  default:
    Address.prepend(QStringLiteral("ftp://"));
    break;
  }
  Result += QStringLiteral("\n  URL: ") + Address;

  if (Share.UseCustomPath && Share.CustomIsMountPoint)
    Result += QStringLiteral("\n  Mount directory: macOS will mount against \"") + Share.CustomMountPath + u'"';
  else if (Share.UseCustomPath)
    Result += QStringLiteral("\n  Mount directory: macOS will mount against a mount directory in \"") +
              Share.CustomMountPath + u'"';
  else
    Result += QStringLiteral("\n  Mount directory: macOS will mount against a mount directory in \"/Volumes\"");

  if (Share.UseCustomPath) {
    if (!QFileInfo(Share.CustomMountPath).isDir() && !QDir().mkpath(Share.CustomMountPath)) {
      Result += QStringLiteral("\n- Error - Unable to create custom mount directory (") + Share.CustomMountPath + u')';
      return;
    }
    NetworkMountOptions Options;
    Options.MountAtMountDir = Share.CustomIsMountPoint;
    Request.MountOptions = Options;
    Request.MountPath = Share.CustomMountPath;
  }
  if (Share.MountReadOnly) {
    if (!Request.MountOptions)
      Request.MountOptions = NetworkMountOptions{};
    Request.MountOptions->MountFlags = 1;
    Result += QStringLiteral("\n  Read-Only for NetFS API call (this may be unreliabel)");
  }
  Request.URL = Address;
  WriteSystemLog(QStringLiteral("VLK4: THREADID = ") + ThreadLabel + u'\n' + Result);

  const qint32 Status = NetworkMounts().MountURLSync(Request);
  const qint16 Code = qint16(quint16(quint32(Status) & 0xFFFFu));
  WriteSystemLog(QStringLiteral("VLK4: THREADID = ") + ThreadLabel + QStringLiteral("\nRESULT: ") +
                 QString::number(Code));
  const QString Prefix = QStringLiteral("\n- NetFSMountURL: Error - ");
  if (Code == 0) {
    Result +=
        QStringLiteral("\n- NetFSMountURL: Mount succesfull - API did not return an Error code, wait for confirmation");
  } else if (Code == 17) {
    Result += QStringLiteral("\n- NetFSMountURL: Information - Share already mounted");
  } else if (Code == 549) {
    Result += (!HasUser || !HasPassword) ? QStringLiteral("\nError - Guest access not allowed")
                                         : QStringLiteral("\nError - Unknown Share or User");
  } else if (ErrorTexts().contains(Code)) {
    Result += Prefix + ErrorTexts().value(Code);
  } else {
    Result += Prefix + QStringLiteral("Mount failed (Error code: ") + QString::number(Code) + u')';
    if (Type == stNFS && Code > 0 && NFSErrorTexts().contains(Code))
      Result += QStringLiteral("\n- NetFSMountURL: NFS Error - ") + NFSErrorTexts().value(Code);
    WriteSystemLog(QStringLiteral("VLK4: THREAD ID ") + ThreadLabel + u'\n' + Result);
  }
}
