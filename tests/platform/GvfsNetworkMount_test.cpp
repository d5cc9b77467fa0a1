/*
 * Checks the parts of the GVfs mount code with tables of input and expected result, without
 * mounting a share. The tables follow a mount from its address through the login questions and
 * error codes to the choice between GVfs and the mount helpers; Script stands in for the login
 * window on the way. Two tests go further: one loads GIO at run time, the other makes real links
 * in a temporary folder. gio.h has to come before the Qt headers, because Qt defines signals as a
 * macro and GIO uses that word as a field name.
 */
#include <gio/gio.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

#include "platform/linux/GioFunctions.h"
#include "platform/linux/GvfsNetworkMount.h"

using namespace Gvfs;

namespace {

// Port 0 means that none is given here; Server may then carry one itself, as in "nas:80".
NetworkMountAddress Address(const char* Scheme, const QString& Server, const QString& Path, qint32 Port = 0)
{
  NetworkMountAddress A;
  A.Scheme = Scheme;
  A.Server = Server;
  A.Path = Path;
  A.Port = Port;
  return A;
}

} // namespace

// What GLib's own parser reads back out of the address must be exactly the share's server,
// port and path, with no user in it, whatever the fields hold.
TEST(GvfsNetworkMount_MountURI, FieldsStayInTheirPlace)
{
  // Left unescaped, ? and # would end the path, and %41 would read back as A.
  const QString Hostile = QStringLiteral("/Team Files/a?b#c%41;d@e:f\ng");
  struct Case
  {
    NetworkMountAddress In;
    // Null where only the parsed parts are compared.
    const char* URI;
    const char* Host;
    // -1 is what GLib reports for a URI without a port.
    int Port;
  };
  // The web schemes turn into dav and davs, host names into lower case, and bücher into its ASCII
  // form. A bare ::1 gets brackets in the URI, which the parser takes off again, so the expected
  // host has none.
  const Case Cases[] = {
      {Address("smb", "127.0.0.1", "/team"), "smb://127.0.0.1/team", "127.0.0.1", -1},
      {Address("smb", "NAS.local:4455", Hostile), nullptr, "nas.local", 4455},
      {Address("http", "dav.example", "/dav dir/", 8080), "dav://dav.example:8080/dav%20dir/", "dav.example", 8080},
      {Address("https", "dav.example", "/"), "davs://dav.example/", "dav.example", -1},
      {Address("ftp", "10.0.0.2", "/pub", 2121), "ftp://10.0.0.2:2121/pub", "10.0.0.2", 2121},
      {Address("nfs", "[::1]:2049", "/export"), "nfs://[::1]:2049/export", "::1", 2049},
      {Address("afp", "::1", "/Vol"), "afp://[::1]/Vol", "::1", -1},
      {Address("smb", QString::fromUtf8("bücher.example"), "/s"), "smb://xn--bcher-kva.example/s",
       "xn--bcher-kva.example", -1},
  };
  for (const Case& C : Cases) {
    // Starts as a value other than 0, so success has to be written by MountURI and not merely left
    // alone.
    qint32 Error = -1;
    const QString URI = MountURI(C.In, Error);
    ASSERT_EQ(Error, 0) << qPrintable(C.In.Server + C.In.Path);
    if (C.URI)
      EXPECT_EQ(URI, C.URI);
    GError* E = nullptr;
    // The flag keeps the path escaped, so that it is unescaped just once, below. Decoded twice,
    // the %2541 that stands for the literal %41 would first become %41 and then A, and the
    // comparison would fail.
    GUri* U = g_uri_parse(URI.toUtf8().constData(), G_URI_FLAGS_ENCODED_PATH, &E);
    ASSERT_NE(U, nullptr) << qPrintable(URI);
    EXPECT_STREQ(g_uri_get_host(U), C.Host) << qPrintable(URI);
    EXPECT_EQ(g_uri_get_port(U), C.Port) << qPrintable(URI);
    EXPECT_EQ(g_uri_get_userinfo(U), nullptr) << qPrintable(URI);
    EXPECT_EQ(g_uri_get_query(U), nullptr) << qPrintable(URI);
    EXPECT_EQ(g_uri_get_fragment(U), nullptr) << qPrintable(URI);
    char* Path = g_uri_unescape_string(g_uri_get_path(U), nullptr);
    EXPECT_EQ(QString::fromUtf8(Path), C.In.Path) << qPrintable(URI);
    g_free(Path);
    g_uri_unref(U);
  }
}

TEST(GvfsNetworkMount_MountURI, RefusesWhatWouldChangeServerOrShare)
{
  struct Case
  {
    NetworkMountAddress In;
    qint32 Error;
  };
  const qint32 Bad = NetworkMountStatus::InvalidArgument;
  // Some rows would reach something other than the share named: me@nas would add a user, na%73
  // would decode to nas, and /team/../other would lead to another folder. A port must be a number
  // up to 65535 and must not contradict Port, as 80 and 81 do. For smb the path / is refused
  // because it names no share, while the table above takes it for https.
  const Case Cases[] = {
      {Address("smb", "me@nas", "/team"), Bad},
      {Address("smb", "nas/other", "/team"), Bad},
      {Address("smb", "nas#x", "/team"), Bad},
      {Address("smb", "nas?x", "/team"), Bad},
      {Address("smb", "nas;x", "/team"), Bad},
      {Address("smb", "na%73", "/team"), Bad},
      {Address("smb", "my nas", "/team"), Bad},
      {Address("smb", "nas\n", "/team"), Bad},
      {Address("smb", "", "/team"), Bad},
      {Address("smb", "nas:", "/team"), Bad},
      {Address("smb", "nas:99999", "/team"), Bad},
      {Address("smb", "nas:4x", "/team"), Bad},
      {Address("http", "nas:80", "/", 81), Bad},
      {Address("http", "nas", "/", 70000), Bad},
      {Address("nfs", "[::1", "/e"), Bad},
      {Address("nfs", "[nas]", "/e"), Bad},
      {Address("smb", "nas", "/team/../other"), Bad},
      {Address("smb", "nas", "/./team"), Bad},
      {Address("smb", "nas", "/"), Bad},
      {Address("smb", "nas", "team"), Bad},
      {Address("gopher", "nas", "/x"), NetworkMountStatus::NotSupported},
  };
  for (const Case& C : Cases) {
    qint32 Error = 0;
    EXPECT_TRUE(MountURI(C.In, Error).isEmpty()) << qPrintable(C.In.Server + C.In.Path);
    EXPECT_EQ(Error, C.Error) << qPrintable(C.In.Server + C.In.Path);
  }
  // The same with a port given by the share itself is fine.
  qint32 Error = -1;
  EXPECT_EQ(MountURI(Address("http", "nas:80", "/", 80), Error), "dav://nas:80/");
}

// A WebDAV mount of a folder that failed for no stated reason is tried once more at the
// server's root; nothing else is.
TEST(GvfsNetworkMount_MountURI, RetryAtServerRoot)
{
  const struct
  {
    NetworkMountAddress In;
    qint32 Status;
    // Empty means no second try. The path // counts as the root already, and a path with .. in it
    // gets no retry either.
    const char* Retry;
  } Cases[] = {
      {Address("http", "127.0.0.1", "/team", 8080), NetworkMountStatus::MountFailed, "dav://127.0.0.1:8080/"},
      {Address("HTTPS", "nas", "/a b/c/"), NetworkMountStatus::MountFailed, "davs://nas/"},
      {Address("http", "nas", "/"), NetworkMountStatus::MountFailed, ""},
      {Address("http", "nas", "//"), NetworkMountStatus::MountFailed, ""},
      {Address("http", "nas", "/team/../x"), NetworkMountStatus::MountFailed, ""},
      {Address("http", "nas", "/team"), NetworkMountStatus::BadLogin, ""},
      {Address("http", "nas", "/team"), NetworkMountStatus::Unreachable, ""},
      {Address("http", "nas", "/team"), NetworkMountStatus::Cancelled, ""},
      {Address("smb", "nas", "/team/sub"), NetworkMountStatus::MountFailed, ""},
      {Address("ftp", "nas", "/team"), NetworkMountStatus::MountFailed, ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(RetryAtServerRoot(C.In, C.Status), QString::fromLatin1(C.Retry)) << qPrintable(C.In.Path) << C.Status;
}

namespace {

struct Script
{
  // What the login window answers, in turn (empty: Cancel), and what it was shown.
  QList<std::optional<LoginPromptAnswer>> Answers;
  QList<LoginPromptRequest> Shown;
  LoginConversation::Prompt Prompt()
  {
    // The function keeps a pointer to this Script, so the Script has to outlive the
    // LoginConversation that is given it; the tests declare it first.
    return [this](const LoginPromptRequest& R) {
      Shown << R;
      // takeFirst must not be called on an empty list, so a question beyond the script counts as
      // Cancel.
      return Answers.isEmpty() ? std::nullopt : Answers.takeFirst();
    };
  }
};

// An empty optional means that the share states no such value, which leads to other answers than a
// stated one: without user and password the first reply is anonymous.
NetworkMountRequest Request(std::optional<QString> User, std::optional<QString> Password,
                            std::optional<NetworkMountOpenOptions> Open)
{
  NetworkMountRequest R;
  R.User = User;
  R.Password = Password;
  R.OpenOptions = Open;
  return R;
}

NetworkMountOpenOptions UI(const char* Option)
{
  NetworkMountOpenOptions O;
  O.UIOption = QString::fromLatin1(Option);
  return O;
}

NetworkMountOpenOptions Guest()
{
  NetworkMountOpenOptions O;
  O.Guest = true;
  return O;
}

// Shorthand of one reply: "L:user;domain;password", "A" (anonymous) or "X" (abort).
QString Text(const PasswordReply& R)
{
  switch (R.What) {
  case PasswordReply::Login:
    return "L:" + R.User + ';' + R.Domain + ';' + R.Password;
  case PasswordReply::Anonymous:
    return "A";
  default:
    return "X";
  }
}

} // namespace

TEST(GvfsNetworkMount_Login, AnswersByTheRequest)
{
  // The two questions differ in what the server takes: SMB accepts a domain and an anonymous
  // login, DAV neither, which is why the same request gets other replies.
  PasswordQuestion SMB{"Password required for share team", "guest", "WORKGROUP", true, true};
  PasswordQuestion DAV{"Enter password for dav", "", "", false, false};
  const LoginPromptAnswer Typed{"typed", "TD", "typed pw"};
  struct Case
  {
    const char* Name;
    NetworkMountRequest In;
    QString Domain;
    bool Window;
    QList<std::optional<LoginPromptAnswer>> Answers;
    PasswordQuestion Question;
    QStringList Replies; // to the questions asked one after the other
    LoginOutcome Outcome;
    int Shown;
  };
  // A question asked again means that the last answer was turned down. A login from the request is
  // therefore given once and then followed by X, as the same password would fail again. Where the
  // options allow a window, it is asked instead, and each showing counts, so the row with one
  // typed answer and one Cancel expects 2. Without a domain of its own, a share takes the one in
  // the question, here WORKGROUP.
  const Case Cases[] = {
      {"login, hidden window, refused",
       Request("me", "p;@w\n", UI("NoUI")),
       "WORK",
       true,
       {},
       SMB,
       {"L:me;WORK;p;@w\n", "X"},
       LoginOutcome::Refused,
       0},
      {"no share domain takes the server's",
       Request("me", "pw", UI("NoUI")),
       "",
       false,
       {},
       SMB,
       {"L:me;WORKGROUP;pw"},
       LoginOutcome::None,
       0},
      {"no domain asked, none given",
       Request("me", "pw", UI("NoUI")),
       "WORK",
       false,
       {},
       DAV,
       {"L:me;;pw", "X"},
       LoginOutcome::Refused,
       0},
      {"guest", Request({}, {}, Guest()), "", true, {}, SMB, {"A", "X"}, LoginOutcome::GuestRefused, 0},
      {"guest where the backend has none",
       Request({}, {}, Guest()),
       "",
       true,
       {},
       DAV,
       {"X"},
       LoginOutcome::GuestUnsupported,
       0},
      {"user known, password asked",
       Request("me", {}, UI("ForceUI")),
       "",
       true,
       {Typed, std::nullopt},
       SMB,
       {"L:typed;TD;typed pw", "X"},
       LoginOutcome::Cancelled,
       2},
      {"user known, no window", Request("me", {}, UI("ForceUI")), "", false, {}, SMB, {"X"}, LoginOutcome::Refused, 0},
      {"forced window shows the login",
       Request("me", "pw", UI("ForceUI")),
       "W",
       true,
       {Typed},
       SMB,
       {"L:typed;TD;typed pw"},
       LoginOutcome::None,
       1},
      {"forced window without one",
       Request("me", "pw", UI("ForceUI")),
       "W",
       false,
       {},
       SMB,
       {"L:me;W;pw", "X"},
       LoginOutcome::Refused,
       0},
      {"no login: guest first, then the window",
       Request({}, {}, {}),
       "",
       true,
       {Typed},
       SMB,
       {"A", "L:typed;TD;typed pw"},
       LoginOutcome::None,
       1},
      {"password only",
       Request({}, "pw", NetworkMountOpenOptions{}),
       "",
       false,
       {},
       SMB,
       {"L:guest;WORKGROUP;pw"},
       LoginOutcome::None,
       0},
  };
  for (const Case& C : Cases) {
    Script S;
    S.Answers = C.Answers;
    LoginConversation L(C.In, C.Domain, C.Window ? S.Prompt() : LoginConversation::Prompt());
    QStringList Replies;
    for (int i = 0; i < C.Replies.size(); ++i)
      Replies << Text(L.Answer(C.Question));
    EXPECT_EQ(Replies, C.Replies) << C.Name;
    // What a second mount of the same share answers with, without asking again.
    QString Given = "X";
    // An abort does not wipe out the answer before it: for "A", "X" the last given is still "A",
    // and it is "X" only when nothing else was replied.
    for (const QString& R : Replies)
      if (R != "X")
        Given = R;
    EXPECT_EQ(Text(L.LastGiven()), Given) << C.Name;
    EXPECT_EQ(L.Outcome(), C.Outcome) << C.Name;
    EXPECT_EQ(S.Shown.size(), C.Shown) << C.Name;
  }
  // The window starts from the share's login and the server's question.
  Script S;
  S.Answers = {Typed};
  // SMB itself suggests guest and WORKGROUP, so finding me and WORK in the window shows that the
  // share's values win over the server's.
  LoginConversation L(Request("me", "pw", UI("ForceUI")), "WORK", S.Prompt());
  L.Answer(SMB);
  ASSERT_EQ(S.Shown.size(), 1);
  EXPECT_EQ(S.Shown[0].Message, SMB.Message);
  EXPECT_EQ(S.Shown[0].User, "me");
  EXPECT_EQ(S.Shown[0].Domain, "WORK");
  EXPECT_EQ(S.Shown[0].Password, "pw");
  EXPECT_TRUE(S.Shown[0].AskDomain);
}

// GIO's errors, and the texts the backends give with G_IO_ERROR_FAILED (measured against
// GVfs on Debian 12 where marked), as status codes. No AFP server runs here: its rows come
// from the AFP backend's errors.
TEST(GvfsNetworkMount_Errors, MountStatusTable)
{
  using O = LoginOutcome;
  struct Case
  {
    int Code;
    const char* Message;
    LoginOutcome Outcome;
    qint32 Status;
  };
  // The outcome can decide alone: one code and text give 80, 549 or 89 for a refused login, a
  // refused guest and a cancelled window. G_IO_ERROR_FAILED says nothing by itself, so there the
  // text decides, with -6602 for one like "Something odd".
  const Case Cases[] = {
      // measured
      {G_IO_ERROR_ALREADY_MOUNTED, "Location is already mounted", O::None, 17},
      {G_IO_ERROR_FAILED_HANDLED, "Password dialog cancelled", O::Refused, 80},
      {G_IO_ERROR_FAILED_HANDLED, "Password dialog cancelled", O::GuestRefused, 549},
      {G_IO_ERROR_FAILED_HANDLED, "Password dialog cancelled", O::Cancelled, 89},
      {G_IO_ERROR_FAILED, "Failed to mount Windows share: No such file or directory", O::None, -6003},
      {G_IO_ERROR_FAILED, "Failed to mount Windows share: Connection refused", O::None, 60},
      {G_IO_ERROR_FAILED, "Failed to mount Windows share: Invalid argument", O::None, 60},
      {G_IO_ERROR_CONNECTION_REFUSED, "Could not connect to 127.0.0.1: Connection refused", O::None, 60},
      {G_IO_ERROR_NOT_FOUND, "Mount point does not exist", O::None, -6003},
      {G_IO_ERROR_NOT_MOUNTABLE_FILE, "Location is not mountable", O::None, 45},
      // the program's own ending wins over what GIO says then
      {G_IO_ERROR_CANCELLED, "Operation was cancelled", O::TimedOut, 60},
      {G_IO_ERROR_FAILED, "whatever", O::TimedOut, 60},
      {G_IO_ERROR_CANCELLED, "Operation was cancelled", O::Quit, 89},
      {G_IO_ERROR_FAILED_HANDLED, "Password dialog cancelled", O::GuestUnsupported, -6004},
      // a refusal GIO names itself stays what it is
      {G_IO_ERROR_HOST_NOT_FOUND, "Error resolving", O::Refused, 60},
      {G_IO_ERROR_PERMISSION_DENIED, "Permission denied", O::None, 80},
      {G_IO_ERROR_HOST_UNREACHABLE, "No route to host", O::None, 60},
      {G_IO_ERROR_NETWORK_UNREACHABLE, "Network is unreachable", O::None, 60},
      {G_IO_ERROR_TIMED_OUT, "Connection timed out", O::None, 60},
      {G_IO_ERROR_NOT_SUPPORTED, "Operation not supported", O::None, 45},
      {G_IO_ERROR_CANCELLED, "Operation was cancelled", O::None, 89},
      {G_IO_ERROR_INVALID_ARGUMENT, "Invalid argument", O::None, -3221},
      {G_IO_ERROR_BUSY, "Busy", O::None, -3215},
      {G_IO_ERROR_CONNECTION_CLOSED, "Connection closed", O::None, -3253},
      {G_IO_ERROR_DBUS_ERROR, "The name org.gtk.vfs.Daemon was not provided", O::None, -6600},
      // texts of the backends
      {G_IO_ERROR_FAILED, "Login incorrect.", O::None, 80},
      {G_IO_ERROR_FAILED, "Authentication failed", O::None, 80},
      {G_IO_ERROR_FAILED, "Could not resolve hostname", O::None, 60},
      {G_IO_ERROR_FAILED, "Unable to connect to the server \"nas\". A communication problem occurred.", O::None, 60},
      {G_IO_ERROR_FAILED, "Volume \"Public\" doesn't exist on the server", O::None, -6003},
      {G_IO_ERROR_FAILED, "The server doesn't support the AFP protocol version 3", O::None, -6602},
      {G_IO_ERROR_FAILED, "Something odd", O::None, -6602},
      {-1, "not GIO's", O::None, -6602},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MountStatus(C.Code, QString::fromUtf8(C.Message), C.Outcome), C.Status) << C.Message;
}

TEST(GvfsNetworkMount_Errors, UnmountErrorTable)
{
  EXPECT_EQ(UnmountError(G_IO_ERROR_FAILED_HANDLED, true), EBUSY);
  EXPECT_EQ(UnmountError(G_IO_ERROR_BUSY, false), EBUSY);
  EXPECT_EQ(UnmountError(G_IO_ERROR_PERMISSION_DENIED, false), EPERM);
  EXPECT_EQ(UnmountError(G_IO_ERROR_NOT_FOUND, false), ENOENT);
  EXPECT_EQ(UnmountError(G_IO_ERROR_NOT_MOUNTED, false), EINVAL);
  // The code without a cause of its own ends up as EIO.
  EXPECT_EQ(UnmountError(G_IO_ERROR_FAILED, false), EIO);
}

TEST(GvfsNetworkMount_Route, ChoiceAndReason)
{
  struct Case
  {
    SessionFacts Facts;
    NetworkMountRoute Route;
    const char* Reason;
  };
  const QString Bus = "unix:path=/run/user/1000/bus";
  const QString Fuse = "/run/user/1000/gvfs";
  // The first row has all facts in order, and the others spoil at least one. When GIO cannot be
  // loaded, the later facts are unset as well, yet the reason has to name the loading, which is
  // the cause.
  const Case Cases[] = {
      {{Bus, {}, {}, true, Fuse, true},
       NetworkMountRoute::GVfs,
       "GVfs (the GVfs daemon answers on the session bus; FUSE folder /run/user/1000/gvfs)"},
      {{{}, {}, {}, true, Fuse, true}, NetworkMountRoute::Helpers, "no session bus"},
      {{Bus, "The name org.gtk.vfs.Daemon was not provided", {}, true, Fuse, true},
       NetworkMountRoute::Helpers,
       "the GVfs daemon does not answer on the session bus (The name org.gtk.vfs.Daemon was not provided)"},
      {{Bus, {}, "cannot open libgio-2.0.so.0: no such file", false, {}, false},
       NetworkMountRoute::Helpers,
       "GIO cannot be loaded (cannot open libgio-2.0.so.0: no such file)"},
      {{Bus, {}, {}, false, Fuse, true}, NetworkMountRoute::Helpers, "GIO in this program does not use GVfs"},
      {{Bus, {}, {}, true, Fuse, false}, NetworkMountRoute::Helpers, "/run/user/1000/gvfs is not mounted"},
  };
  for (const Case& C : Cases) {
    const NetworkMountRouteChoice Choice = ChooseRoute(C.Facts);
    EXPECT_EQ(Choice.Route, C.Route) << C.Reason;
    EXPECT_TRUE(Choice.Reason.contains(C.Reason)) << qPrintable(Choice.Reason);
    if (C.Route == NetworkMountRoute::Helpers)
      EXPECT_TRUE(Choice.Reason.startsWith("mount helpers")) << qPrintable(Choice.Reason);
  }
}

// A library that is missing, or that lacks one of the functions, is named in the reason and
// leaves the table as it was; libgio itself fills it.
TEST(GvfsNetworkMount_Gio, LoadsTheWholeTableOrSaysWhy)
{
  // An earlier test may have filled the table already, so these can be null or not; what counts is
  // that a failed load leaves them alone. Gvfs:: is spelled out because gio.h declares global
  // functions with the same names, and the bare name would be ambiguous.
  const auto FileBefore = Gvfs::g_file_new_for_uri;
  const auto ObjectBefore = Gvfs::g_object_unref;
  // The second library opens and does have g_object_unref, so a loader that stored each pointer as
  // it found it would leave the table half filled.
  const struct
  {
    const char* Library;
    const char* Reason;
  } Failures[] = {
      {"libvelkaro-no-such-library.so.0", "cannot open libvelkaro-no-such-library.so.0: "},
      // GObject's functions without GIO's.
      {"libgobject-2.0.so.0", "libgobject-2.0.so.0 has no g_cancellable_cancel"},
  };
  for (const auto& F : Failures) {
    const QString Reason = LoadGioFrom(F.Library);
    EXPECT_TRUE(Reason.startsWith(F.Reason)) << qPrintable(Reason);
    EXPECT_EQ(Gvfs::g_file_new_for_uri, FileBefore) << F.Library;
    EXPECT_EQ(Gvfs::g_object_unref, ObjectBefore) << F.Library;
  }
  ASSERT_EQ(LoadGio(), QString());
  // GLib hands out quarks as numbers from a table of its own, so equal numbers show that the
  // loaded GIO and the test use the same GLib.
  EXPECT_EQ(Gvfs::g_io_error_quark(), g_quark_from_static_string("g-io-error-quark"));
  EXPECT_STREQ(Gvfs::g_type_name(Gvfs::g_mount_get_type()), "GMount");
}

TEST(GvfsNetworkMount_Links, NamedAfterTheVolumeAndRemovedOnlyWhenStillOurs)
{
  QTemporaryDir Dir;
  const QString Mount = Dir.filePath("gvfs/smb-share:server=nas,share=team");
  const QString Other = Dir.filePath("gvfs/smb-share:server=nas,share=other");
  QDir().mkpath(Mount);
  QDir().mkpath(Other);
  const QString Folder = Dir.filePath("shares");
  QDir().mkpath(Folder);

  EXPECT_EQ(LinkPath(Folder, "team", Mount), Folder + "/team");
  // A slash would turn the name into a path of two folders, so it becomes an underscore; .. would
  // lead out of Folder and gets no link.
  EXPECT_EQ(LinkPath(Folder, "a/b", Mount), Folder + "/a_b");
  EXPECT_TRUE(LinkPath(Folder, "..", Mount).isEmpty());
  // Taken by a folder of the person's, then by a link to another mount.
  QDir().mkpath(Folder + "/team");
  ASSERT_TRUE(QFile::link(Other, Folder + "/team (1)"));
  // team is a folder and team (1) a link to another mount, so the search goes on to the first free
  // number.
  EXPECT_EQ(LinkPath(Folder, "team", Mount), Folder + "/team (2)");
  // Our own link from before is used again.
  ASSERT_TRUE(QFile::link(Mount, Folder + "/team (2)"));
  EXPECT_EQ(LinkPath(Folder, "team", Mount), Folder + "/team (2)");

  // A link below the share goes with the share's mount.
  const QString Sub = Mount + "/sub dir";
  QDir().mkpath(Sub);
  EXPECT_EQ(LinkPath(Folder, "sub dir", Sub), Folder + "/sub dir");
  ASSERT_TRUE(QFile::link(Sub, Folder + "/sub dir"));

  // The first argument is the mount whose removal takes the link away, the last is what the link
  // points to. They differ for "sub dir", which points below the share but goes with it.
  RememberLink(Mount, Folder + "/team (2)", Mount);
  RememberLink(Mount, Folder + "/sub dir", Sub);
  RememberLink(Other, Folder + "/team (1)", Other);
  RemoveLinks(Mount);
  EXPECT_FALSE(QFileInfo(Folder + "/sub dir").isSymLink());
  EXPECT_FALSE(QFileInfo(Folder + "/team (2)").isSymLink());
  EXPECT_TRUE(QFileInfo(Folder + "/team (1)").isSymLink());
  EXPECT_TRUE(QFileInfo(Folder + "/team").isDir());
  // Replaced by a file of the person's meanwhile: kept.
  QFile::remove(Folder + "/team (1)");
  QFile F(Folder + "/team (1)");
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.close();
  // The remembered path now holds a plain file, so removing by path alone would delete something
  // that was not made here.
  RemoveLinks(Other);
  EXPECT_TRUE(QFileInfo(Folder + "/team (1)").isFile());
  // Only the links go: the folder they pointed to must stay.
  EXPECT_TRUE(QFileInfo(Mount).isDir());
}
