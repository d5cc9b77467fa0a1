// GIO's error codes only; its functions are reached through GioFunctions.h.
// GLib's headers name a field "signals": they come before any Qt header.
#include <gio/gio.h>

#include "platform/linux/GvfsNetworkMount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QUrl>
#include <arpa/inet.h>
#include <cerrno>

namespace Gvfs {

namespace {

// Upper-case letters fail here, so the name has to be lower-cased first, as ValidHost does.
bool IsHostChar(QChar C)
{
  return (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u'-' || C == u'.' || C == u'_';
}

// A host name or IPv4 address, or an IPv6 address; a name becomes its lower-case ASCII form.
bool ValidHost(QString& Host, bool& IPv6)
{
  IPv6 = false;
  if (Host.isEmpty())
    return false;
  if (Host.contains(u':')) {
    in6_addr A;
    // Set before the address is parsed, so the flag means something only when the function returns
    // true.
    IPv6 = true;
    // toLatin1 replaces characters it cannot hold; comparing it with the UTF-8 form refuses
    // non-ASCII text instead of testing an altered copy. inet_pton takes no zone, so
    // "fe80::1%eth0" is refused too.
    return ::inet_pton(AF_INET6, Host.toLatin1().constData(), &A) == 1 && Host.toLatin1() == Host.toUtf8();
  }
  // "BÜCHER.example" becomes "xn--bcher-kva.example", while an IPv4 address passes through as it
  // is. toAce returns an empty string for a name it cannot encode, which the next test refuses.
  const QString Ace = QString::fromLatin1(QUrl::toAce(Host)).toLower();
  if (Ace.isEmpty() || Ace.startsWith(u'.') || Ace.startsWith(u'-'))
    return false;
  for (QChar C : Ace)
    if (!IsHostChar(C))
      return false;
  Host = Ace;
  return true;
}

} // namespace

QString MountURI(const NetworkMountAddress& Address, qint32& Error)
{
  // Preset, so that each bare return below reports a bad argument; an unknown scheme and the final
  // success overwrite it.
  Error = NetworkMountStatus::InvalidArgument;
  static const QMap<QString, QString> Schemes{{"smb", "smb"},  {"afp", "afp"},    {"nfs", "nfs"},
                                              {"http", "dav"}, {"https", "davs"}, {"ftp", "ftp"}};
  const QString Scheme = Schemes.value(Address.Scheme.toLower());
  if (Scheme.isEmpty()) {
    Error = NetworkMountStatus::NotSupported;
    return QString();
  }
  // The server field: "host", "host:port", "[v6]", "[v6]:port" or a bare v6 address.
  QString Host = Address.Server;
  QString PortText;
  if (Host.startsWith(u'[')) {
    const int Close = Host.indexOf(u']');
    if (Close < 0)
      return QString();
    // What follows the bracket must be nothing or ":port": "[::1]" and "[::1]:445" pass,
    // "[::1]445" and "[::1]:" do not.
    const QString Rest = Host.mid(Close + 1);
    if (!Rest.isEmpty() && !Rest.startsWith(u':'))
      return QString();
    PortText = Rest.mid(1);
    if (!Rest.isEmpty() && PortText.isEmpty())
      return QString();
    Host = Host.mid(1, Close - 1);
    // Brackets are for IPv6 only; without this test "[nas]" would pass as the host name "nas".
    if (!Host.contains(u':'))
      return QString();
  } else if (Host.count(u':') == 1) {
    // Exactly one colon separates a port. With two or more the whole text goes to ValidHost as an
    // IPv6 address, so "::1" is not cut into host and port, and "a:b:c" fails there.
    PortText = Host.section(u':', 1);
    Host = Host.section(u':', 0, 0);
    if (PortText.isEmpty())
      return QString();
  }
  bool IPv6 = false;
  if (!ValidHost(Host, IPv6))
    return QString();
  if (Address.Port < 0 || Address.Port > 65535)
    return QString();
  // Zero means no port was given. A port typed in the server field must then agree with it:
  // "nas:8080" gives 8080 with Port 0 or 8080, and is refused with Port 80.
  int Port = Address.Port;
  if (!PortText.isEmpty()) {
    // isDigit also accepts digits of other scripts, hence the ASCII limit, and toInt alone would
    // accept a sign as in "+80". A number too large for an int comes back as 0 and fails the range
    // test.
    for (QChar C : PortText)
      if (!C.isDigit() || C.unicode() > 0x7F)
        return QString();
    const int Typed = PortText.toInt();
    if (Typed < 1 || Typed > 65535 || (Port != 0 && Port != Typed))
      return QString();
    Port = Typed;
  }
  // The path: every byte but the unreserved ones and "/" encoded, so "?", "#", "%", ";",
  // blanks and line breaks stay in the path; "." and ".." could step into another share.
  if (!Address.Path.startsWith(u'/') || Address.Path.contains(QChar(0)))
    return QString();
  // Empty parts are dropped, so "//a///b/" is rebuilt below as "/a/b/", with its final slash kept.
  const QStringList Segments = Address.Path.split(u'/', Qt::SkipEmptyParts);
  for (const QString& S : Segments)
    if (S == QLatin1String(".") || S == QLatin1String(".."))
      return QString();
  // SMB and AFP name the share (volume) in the first segment; without it GVfs would browse.
  if (Segments.isEmpty() && (Scheme == QLatin1String("smb") || Scheme == QLatin1String("afp")))
    return QString();
  QString Path = u'/' + Segments.join(u'/');
  if (Address.Path.endsWith(u'/') && !Segments.isEmpty())
    Path += u'/';
  QString URI = Scheme + QStringLiteral("://") + (IPv6 ? u'[' + Host + u']' : Host);
  if (Port != 0)
    URI += u':' + QString::number(Port);
  URI += QString::fromLatin1(Path.toUtf8().toPercentEncoding("/"));
  Error = NetworkMountStatus::Success;
  return URI;
}

QString RetryAtServerRoot(const NetworkMountAddress& Address, qint32 Status)
{
  const QString Scheme = Address.Scheme.toLower();
  if (Status != NetworkMountStatus::MountFailed ||
      (Scheme != QLatin1String("http") && Scheme != QLatin1String("https")))
    return QString();
  qint32 Error = 0;
  const QString Asked = MountURI(Address, Error);
  NetworkMountAddress Root = Address;
  Root.Path = QStringLiteral("/");
  const QString URI = MountURI(Root, Error);
  return Asked.isEmpty() || URI == Asked ? QString() : URI;
}

LoginConversation::LoginConversation(const NetworkMountRequest& Request, const QString& Domain, Prompt Prompter)
    : FUser(Request.User), FPassword(Request.Password), FDomain(Domain), FPrompt(std::move(Prompter))
{
  // An empty user or password counts as not given; otherwise value_or would pass the empty text on
  // instead of the server's default user.
  if (FUser && FUser->isEmpty())
    FUser.reset();
  if (FPassword && FPassword->isEmpty())
    FPassword.reset();
  if (Request.OpenOptions) {
    FGuest = Request.OpenOptions->Guest.value_or(false);
    const QString UI = Request.OpenOptions->UIOption.value_or(QString());
    FNoUI = UI == QLatin1String("NoUI");
    FForceUI = UI == QLatin1String("ForceUI");
  } else {
    // Without options and without a login, Answer tries anonymous first. Unlike FGuest, this still
    // lets the login window open afterwards.
    FNoLogin = !FUser && !FPassword;
  }
}

// The default reply is Abort. FLastReply stays as it was, so LastGiven still tells which login was
// handed over before the end.
PasswordReply LoginConversation::GiveUp(LoginOutcome Outcome)
{
  FOutcome = Outcome;
  return PasswordReply{};
}

PasswordReply LoginConversation::Ask(const PasswordQuestion& Question)
{
  LoginPromptRequest R;
  R.Message = Question.Message;
  R.User = FUser.value_or(Question.DefaultUser);
  R.Domain = FDomain.isEmpty() ? Question.DefaultDomain : FDomain;
  R.Password = FPassword.value_or(QString());
  R.AskDomain = Question.NeedDomain;
  QElapsedTimer Open;
  Open.start();
  const std::optional<LoginPromptAnswer> A = FPrompt(R);
  // Added before the answer is looked at, so a cancelled window also counts as time spent waiting
  // for the person.
  FPromptMS += Open.elapsed();
  if (!A)
    return GiveUp(LoginOutcome::Cancelled);
  FLastGiven = PasswordReply::Login;
  FLastReply = PasswordReply{PasswordReply::Login, A->User, Question.NeedDomain ? A->Domain : QString(), A->Password};
  return FLastReply;
}

// Called once for each question of one mount, and its state carries over between calls. The
// request's own login is offered at the first question only; a further question means it was not
// accepted, so the window comes next, or the exchange ends.
PasswordReply LoginConversation::Answer(const PasswordQuestion& Question)
{
  ++FAsks;
  // A window that keeps coming back is a loop, not a person trying again.
  if (FAsks > 20)
    return GiveUp(LoginOutcome::Refused);
  // A guest request never opens the window, so it cannot turn into a login under a user's name.
  const bool WindowAllowed = !FNoUI && !FGuest && bool(FPrompt);
  if (FForceUI && WindowAllowed)
    return Ask(Question);
  if (FAsks == 1) {
    if (FGuest || FNoLogin) {
      if (Question.AnonymousSupported) {
        FLastGiven = PasswordReply::Anonymous;
        FLastReply = PasswordReply{PasswordReply::Anonymous, {}, {}, {}};
        return FLastReply;
      }
      // Only an explicit guest request ends here. A request that merely lacks a login goes on to
      // the window. A user without a password also goes there, with the name filled in.
      if (FGuest)
        return GiveUp(LoginOutcome::GuestUnsupported);
    } else if (FPassword) {
      FLastGiven = PasswordReply::Login;
      const QString Domain = Question.NeedDomain ? (FDomain.isEmpty() ? Question.DefaultDomain : FDomain) : QString();
      FLastReply = PasswordReply{PasswordReply::Login, FUser.value_or(Question.DefaultUser), Domain, *FPassword};
      return FLastReply;
    }
  }
  if (WindowAllowed)
    return Ask(Question);
  // Asked again after an answer: the server did not take it.
  switch (FLastGiven) {
  case PasswordReply::Anonymous:
    return GiveUp(LoginOutcome::GuestRefused);
  case PasswordReply::Login:
    return GiveUp(LoginOutcome::Refused);
  default:
    // Nothing to answer with and no window to ask in: the server wants a login it cannot get.
    return GiveUp(LoginOutcome::Refused);
  }
}

// Decides in three steps: how the program ended the exchange, then GIO's code, then the words of
// the message. The first step that fits wins.
qint32 MountStatus(int GioCode, const QString& Message, LoginOutcome Outcome)
{
  // The program's own ending of the operation says more than the error it brings.
  if (Outcome == LoginOutcome::TimedOut)
    return NetworkMountStatus::Unreachable;
  if (Outcome == LoginOutcome::Quit)
    return NetworkMountStatus::Cancelled;
  // The login outcome counts only with codes that giving up can bring. Refused together with
  // G_IO_ERROR_HOST_NOT_FOUND, for one, still ends as Unreachable.
  if (Outcome != LoginOutcome::None && (GioCode == G_IO_ERROR_FAILED_HANDLED || GioCode == G_IO_ERROR_CANCELLED ||
                                        GioCode == G_IO_ERROR_PERMISSION_DENIED)) {
    switch (Outcome) {
    case LoginOutcome::Refused:
      return NetworkMountStatus::BadLogin;
    case LoginOutcome::GuestRefused:
      return NetworkMountStatus::GuestNotAllowed;
    case LoginOutcome::GuestUnsupported:
      return NetworkMountStatus::GuestNotSupported;
    default:
      return NetworkMountStatus::Cancelled;
    }
  }
  switch (GioCode) {
  case G_IO_ERROR_ALREADY_MOUNTED:
    return NetworkMountStatus::AlreadyMounted;
  case G_IO_ERROR_PERMISSION_DENIED:
    return NetworkMountStatus::BadLogin;
  case G_IO_ERROR_HOST_NOT_FOUND:
  case G_IO_ERROR_HOST_UNREACHABLE:
  case G_IO_ERROR_NETWORK_UNREACHABLE:
  case G_IO_ERROR_CONNECTION_REFUSED:
  case G_IO_ERROR_TIMED_OUT:
  case G_IO_ERROR_PROXY_FAILED:
    return NetworkMountStatus::Unreachable;
  case G_IO_ERROR_NOT_SUPPORTED:
  case G_IO_ERROR_NOT_MOUNTABLE_FILE:
    return NetworkMountStatus::NotSupported;
  case G_IO_ERROR_CANCELLED:
  case G_IO_ERROR_FAILED_HANDLED:
    return NetworkMountStatus::Cancelled;
  case G_IO_ERROR_NOT_FOUND:
    return NetworkMountStatus::ShareNotAvailable;
  case G_IO_ERROR_INVALID_ARGUMENT:
  case G_IO_ERROR_INVALID_FILENAME:
    return NetworkMountStatus::InvalidArgument;
  case G_IO_ERROR_BUSY:
    return -3215;
  case G_IO_ERROR_EXISTS:
    return -3216;
  case G_IO_ERROR_NO_SPACE:
    return -3211;
  case G_IO_ERROR_CONNECTION_CLOSED: // also G_IO_ERROR_BROKEN_PIPE
    return -3253;
  case G_IO_ERROR_DBUS_ERROR:
    return NetworkMountStatus::InternalError;
  // Other codes, and -1 for a foreign error domain, are judged by the message text.
  default:
    break;
  }
  // G_IO_ERROR_FAILED: the backends put the system's error text after their own words
  // ("Failed to mount Windows share: Connection refused").
  const QString M = Message.toLower();
  // The message is in lower case by now, so the texts passed in must be too.
  const auto Has = [&M](const char* Text) { return M.contains(QLatin1String(Text)); };
  if (Has("already mounted"))
    return NetworkMountStatus::AlreadyMounted;
  // The order of these tests matters, as the first match wins: a message with both "password" and
  // "not found" is a bad login, not a missing share.
  if (Has("permission denied") || Has("access denied") || Has("logon failure") || Has("login incorrect") ||
      Has("authentication") || Has("password"))
    return NetworkMountStatus::BadLogin;
  // libsmbclient answers a server name it cannot resolve with EINVAL; the address itself was
  // checked before it went out, so that is what "Invalid argument" means here.
  if (Has("connection refused") || Has("no route to host") || Has("timed out") || Has("could not resolve") ||
      Has("name or service not known") || Has("unreachable") || Has("host is down") || Has("invalid argument") ||
      Has("could not connect") || Has("unable to connect"))
    return NetworkMountStatus::Unreachable;
  if (Has("no such file or directory") || Has("does not exist") || Has("doesn't exist") || Has("bad network name") ||
      Has("not found"))
    return NetworkMountStatus::ShareNotAvailable;
  if (Has("not supported"))
    return NetworkMountStatus::NotSupported;
  return NetworkMountStatus::MountFailed;
}

int UnmountError(int GioCode, bool Busy)
{
  // Busy comes first because the callbacks that set it also abort the operation, and the error
  // that follows tells of the abort rather than of its cause.
  if (Busy || GioCode == G_IO_ERROR_BUSY)
    return EBUSY;
  switch (GioCode) {
  case G_IO_ERROR_PERMISSION_DENIED:
    return EPERM;
  case G_IO_ERROR_NOT_FOUND:
    return ENOENT;
  case G_IO_ERROR_NOT_MOUNTED:
  case G_IO_ERROR_INVALID_ARGUMENT:
    return EINVAL;
  default:
    return EIO;
  }
}

// The tests keep the order in which ReadSessionFacts gathers the facts. It stops at the first
// failure and leaves later fields at their defaults, so testing DaemonVfs earlier would report the
// wrong reason.
NetworkMountRouteChoice ChooseRoute(const SessionFacts& Facts)
{
  const QString Helpers = QStringLiteral("mount helpers (mount.cifs, mount.nfs, mount.davfs; they need root): ");
  if (Facts.BusAddress.isEmpty())
    return {NetworkMountRoute::Helpers, Helpers + QStringLiteral("no session bus")};
  if (!Facts.DaemonError.isEmpty())
    return {NetworkMountRoute::Helpers, Helpers +
                                            QStringLiteral("the GVfs daemon does not answer on the session bus (") +
                                            Facts.DaemonError + u')'};
  if (!Facts.GioError.isEmpty())
    return {NetworkMountRoute::Helpers, Helpers + QStringLiteral("GIO cannot be loaded (") + Facts.GioError + u')'};
  if (!Facts.DaemonVfs)
    return {NetworkMountRoute::Helpers, Helpers + QStringLiteral("GIO in this program does not use GVfs")};
  if (!Facts.FuseMounted)
    return {NetworkMountRoute::Helpers, Helpers + QStringLiteral("GVfs has no FUSE folder (") + Facts.FuseFolder +
                                            QStringLiteral(" is not mounted; gvfs-fuse missing?)")};
  return {NetworkMountRoute::GVfs,
          QStringLiteral("GVfs (the GVfs daemon answers on the session bus; FUSE folder ") + Facts.FuseFolder + u')'};
}

namespace {

struct MadeLink
{
  QString Link, Target;
};

// Guards Links(); hold it for the whole of a lookup and the change that follows.
QMutex LinkLock;
// Keyed by mount folder, with several entries allowed, since one mount can have links in several
// custom folders.
QMultiMap<QString, MadeLink>& Links()
{
  static QMultiMap<QString, MadeLink> L;
  return L;
}

// Also true for a link whose target is gone, because isSymLink looks at the link itself.
// RemoveLinks needs that: it runs after the unmount.
bool LinksTo(const QString& Link, const QString& Target)
{
  const QFileInfo I(Link);
  return I.isSymLink() && I.symLinkTarget() == QFileInfo(Target).absoluteFilePath();
}

} // namespace

void RememberLink(const QString& MountFolder, const QString& Link, const QString& Target)
{
  QMutexLocker L(&LinkLock);
  // LinkPath hands back an existing link when a share is mounted again, so the same pair can
  // arrive twice.
  for (const MadeLink& M : Links().values(MountFolder))
    if (M.Link == Link && M.Target == Target)
      return;
  Links().insert(MountFolder, MadeLink{Link, Target});
}

void RemoveLinks(const QString& MountFolder)
{
  QMutexLocker L(&LinkLock);
  for (const MadeLink& M : Links().values(MountFolder))
    // Only what is still our link: the person may have put something else there.
    if (LinksTo(M.Link, M.Target))
      QFile::remove(M.Link);
  // Entries go even where the file was left alone, so a later mount at the same folder starts with
  // none.
  Links().remove(MountFolder);
}

// Only picks the path; the caller makes the link. An existing link to Target is returned as it is,
// so mounting again does not pile up "Name (1)", "Name (2)" and so on.
QString LinkPath(const QString& Folder, const QString& Name, const QString& Target)
{
  QString Clean = Name;
  // Neither character can be part of a file name, and a slash would lead into another folder:
  // "a/b" becomes "a_b".
  Clean.replace(u'/', u'_').replace(QChar(0), u'_');
  Clean = Clean.trimmed();
  if (Clean.isEmpty() || Clean == QLatin1String(".") || Clean == QLatin1String(".."))
    return QString();
  const QDir D(Folder);
  for (int N = 0; N < 1000; ++N) {
    // arg works on the suffix alone, so a "%1" within the share's name is left as it is.
    const QString Candidate = D.filePath(N == 0 ? Clean : Clean + QStringLiteral(" (%1)").arg(N));
    const QFileInfo I(Candidate);
    // exists follows links and is false for a dangling one, so isSymLink is asked too; without it
    // a name held by a broken link would look free.
    if ((!I.exists() && !I.isSymLink()) || LinksTo(Candidate, Target))
      return Candidate;
  }
  // The plain name and the numbers 1 to 999 are all taken.
  return QString();
}

} // namespace Gvfs
