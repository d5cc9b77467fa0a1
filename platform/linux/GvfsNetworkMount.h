#pragma once
// The desktop's user-level mount service (GVfs, reached through GIO) as the network mount
// service, and the plain rules it follows: the address it hands to GIO, how it answers the
// login questions, what GIO's errors mean as status codes, and when a session has GVfs.

#include <QString>
#include <functional>
#include <optional>

#include "platform/LoginPrompt.h"
#include "platform/NetworkMountService.h"

namespace Gvfs {

// The GIO address of a share ("dav"/"davs" for WebDAV). User, password and domain never go
// in it. Empty, with Error set to a status code, when the scheme has no GVfs backend or when
// a field would change which server or share is meant (the server takes only a host name or
// address and an optional ":port"; the path is percent-encoded and may not climb with "..").
QString MountURI(const NetworkMountAddress& Address, qint32& Error);

// Where a WebDAV mount that failed with Status is tried once more: the server's root, which
// holds the share's folder. GVfs drops the final "/" of the path and then gives up on the
// server's redirect to the folder's own address ("/team" to "/team/"), which most servers send
// for a folder; the root ("/") is never redirected. Empty when there is nothing to try.
QString RetryAtServerRoot(const NetworkMountAddress& Address, qint32 Status);

// How a login exchange ended, where that says more than GIO's error.
enum class LoginOutcome { None, Refused, GuestRefused, GuestUnsupported, Cancelled, TimedOut, Quit };

// One "ask-password" of the mount operation.
struct PasswordQuestion
{
  QString Message;
  QString DefaultUser;
  QString DefaultDomain;
  bool NeedDomain = false;
  bool AnonymousSupported = false;
};

struct PasswordReply
{
  enum Kind { Login, Anonymous, Abort };
  Kind What = Abort;
  QString User;
  QString Domain;
  QString Password;
};

// Answers the mount operation's questions from the request: the share's login first, the
// program's own login window where the request allows one (ForceUI: at once), else gives up.
class LoginConversation
{
public:
  using Prompt = std::function<std::optional<LoginPromptAnswer>(const LoginPromptRequest&)>;
  // Prompter: the login window; empty when the program has none.
  LoginConversation(const NetworkMountRequest& Request, const QString& Domain, Prompt Prompter);
  PasswordReply Answer(const PasswordQuestion& Question);
  LoginOutcome Outcome() const { return FOutcome; }
  // The last login handed to the server (from the request or typed in the window).
  const PasswordReply& LastGiven() const { return FLastReply; }
  // Milliseconds the login window was open, which no time-out counts.
  qint64 PromptMS() const { return FPromptMS; }

private:
  PasswordReply Ask(const PasswordQuestion& Question);
  PasswordReply GiveUp(LoginOutcome Outcome);

  std::optional<QString> FUser, FPassword;
  QString FDomain;
  bool FGuest = false, FNoUI = false, FForceUI = false, FNoLogin = false;
  Prompt FPrompt;
  int FAsks = 0;
  PasswordReply::Kind FLastGiven = PasswordReply::Abort;
  PasswordReply FLastReply;
  LoginOutcome FOutcome = LoginOutcome::None;
  qint64 FPromptMS = 0;
};

// A failed mount as a status code. GioCode is one of GIOErrorEnum (domain G_IO_ERROR), or
// -1 for another domain; Message is GIO's text, which for G_IO_ERROR_FAILED is all there is.
qint32 MountStatus(int GioCode, const QString& Message, LoginOutcome Outcome);
// A failed unmount as an error number (EBUSY when something keeps the volume busy).
int UnmountError(int GioCode, bool Busy);

// What the route choice looks at.
struct SessionFacts
{
  QString BusAddress;     // empty: no session bus
  QString DaemonError;    // empty: the GVfs daemon answered on it
  QString GioError;       // empty: GIO could be loaded
  bool DaemonVfs = false; // GIO in this process talks to GVfs (its module is loaded)
  QString FuseFolder;     // where gvfsd-fuse shows the mounts
  bool FuseMounted = false;
};
NetworkMountRouteChoice ChooseRoute(const SessionFacts& Facts);
// The facts of this process's session (asks the bus; may start the GVfs daemon).
SessionFacts ReadSessionFacts();

class GvfsNetworkMountService : public NetworkMountService
{
public:
  qint32 MountURLSync(const NetworkMountRequest& Request) override;
  // How long a mount may take, not counting an open login window.
  static constexpr int MountTimeoutMS = 60000;
};

// Unmounts the GVfs mount shown at Path (its FUSE folder, a share's folder inside it, or the
// link made to either); empty when Path is in no GVfs mount. 0 on success, else an error number.
std::optional<int> Unmount(const QString& Path, bool Force);

// The links made in custom mount folders, so that the unmount of the mount shown at
// MountFolder can take them away. Target: where the link points (MountFolder itself, or the
// share's folder inside it).
void RememberLink(const QString& MountFolder, const QString& Link, const QString& Target);
void RemoveLinks(const QString& MountFolder);
// Where a link to Target named after Name goes in Folder: Name, else "Name (n)" where Name is
// taken by something else. Empty when Name has nothing usable.
QString LinkPath(const QString& Folder, const QString& Name, const QString& Target);

} // namespace Gvfs
