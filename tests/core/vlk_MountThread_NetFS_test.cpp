/*
 * Exercises TMountThread::MountWithNetFS against a fake network mount service and checks two
 * outputs together: the report text it builds and the request the service recorded. Tests start
 * from a base share, alter a few fields and pass it through the fixture's Mount, which sets the
 * status the service will answer with and runs the method directly. Most tests are tables of cases
 * covering address building, login options, the mount folder, checks made before the call and the
 * text for each result code. Requests and log lines pile up within one test, so code that reads
 * them has to account for earlier mounts.
 */
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "fakes/FakeMounting.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeProcessRunner.h"

namespace {

// GoogleTest builds a new fixture for each TEST_F, so recorded requests and log lines start afresh
// per test but carry over between the cases of one table.
class vlk_MountThread_NetFS : public ::testing::Test
{
protected:
  // Members are constructed in this order and destroyed in reverse, so the home folder is set up
  // before the fakes and outlives them. None of the fakes is handed to TMountThread, so they must
  // exist before Mount runs.
  TemporaryHome Home;
  FakeProcessRunner Runner;
  FakeSystemLog Log;
  FakeNetworkMountService Service;

  // Gives each case a fresh share that passes the checks before the call. Login, custom path and
  // read-only keep their defaults, and the folder test relies on login being off by default.
  TNetworkShare BaseShare() const
  {
    TNetworkShare S;
    S.MenuTitle = QStringLiteral("NetFS share");
    S.ShareType = stSMB;
    S.URL = QStringLiteral("192.168.1.20");
    S.RemotePath = QStringLiteral("/Public");
    return S;
  }

  QString Mount(const TNetworkShare& S, qint32 Status = 0)
  {
    // Set on each call, so a status from an earlier case cannot leak into the next one.
    Service.Status = Status;
    TMountThread T(true);
    T.Share = S;
    QString Result;
    // Called directly rather than by starting the thread, so the report is complete and the
    // request recorded by the time Mount returns.
    T.MountWithNetFS(Result);
    return Result;
  }

  // Needs at least one recorded request, since last() must not be used on an empty list. When a
  // mount stops before reaching the service, this still returns the request of an earlier mount,
  // so such cases compare the request count instead.
  NetworkMountRequest Last() const { return Service.Requests().last(); }
};

// Ends in a newline. Warnings and check errors follow it directly, whereas login lines bring their
// own leading newline and so leave a blank line when nothing precedes them.
const QString Head = QStringLiteral("Mount attempt with Calling Apple NetFS API:\n");

} // namespace

TEST_F(vlk_MountThread_NetFS, AddressesByType)
{
  struct Case
  {
    const char* Name;
    std::function<void(TNetworkShare&)> Edit;
    QString Address;
  };
  // Only the SMB row writes the domain and only WebDAV and FTP write a port; for AFP both are set
  // and both must vanish.
  const Case Cases[] = {
      {"smb with domain",
       [](TNetworkShare& S) {
         S.Domain = "WORK";
         S.RemotePath = "/Public Data";
       },
       "smb://WORK;192.168.1.20/Public%20Data"},
      {"smb port never written", [](TNetworkShare& S) { S.Port = 445; }, "smb://192.168.1.20/Public"},
      {"afp with port and domain",
       [](TNetworkShare& S) {
         S.ShareType = stAFP;
         S.Port = 548;
         S.Domain = "WORK";
       },
       "afp://192.168.1.20/Public"},
      {"nfs path without slash",
       [](TNetworkShare& S) {
         // The missing leading slash is added, so "export/a b" becomes "/export/a%20b".
         S.ShareType = stNFS;
         S.RemotePath = "export/a b";
       },
       "nfs://192.168.1.20/export/a%20b"},
      {"webdav TLS port",
       [](TNetworkShare& S) {
         S.ShareType = stWebDav;
         S.WebDavUseSSL = true;
         S.Port = 8443;
         // Non-ASCII characters are percent-encoded as UTF-8 bytes, so the single é turns into
         // %C3%A9.
         S.RemotePath = "/dav/Fotos é";
       },
       "https://192.168.1.20:8443/dav/Fotos%20%C3%A9"},
      {"webdav without path",
       [](TNetworkShare& S) {
         S.ShareType = stWebDav;
         // A blank path is accepted for WebDAV and becomes "/", while the same blank path on an
         // SMB share is an error in ChecksBeforeTheCall.
         S.RemotePath.clear();
       },
       "http://192.168.1.20/"},
      {"ftp port",
       [](TNetworkShare& S) {
         S.ShareType = stFTP;
         S.Port = 2121;
       },
       "ftp://192.168.1.20:2121/Public"},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = BaseShare();
    C.Edit(S);
    const QString Result = Mount(S);
    // The newlines on both sides make this a whole-line match, so a stray port or suffix after the
    // expected address fails.
    EXPECT_TRUE(Result.contains("\n  URL: " + C.Address + "\n")) << C.Name << ": " << qPrintable(Result);
    EXPECT_EQ(Last().URL, C.Address) << C.Name;
  }
}

// The service also gets the fields apart, as typed, so that it can build an address of its own
// in which no field runs into another.
TEST_F(vlk_MountThread_NetFS, AddressPartsAsTyped)
{
  struct Case
  {
    TNetworkShareType Type;
    bool SSL;
    qint32 Port;
    const char* Scheme;
    const char* Domain;
    // 0 stands for no port being passed on: SMB, AFP and NFS yield 0 even when the share has one,
    // and WebDAV without a port stays at 0.
    qint32 PartsPort;
  };
  const Case Cases[] = {
      {stSMB, false, 445, "smb", "W;O@RK/x", 0}, {stAFP, false, 548, "afp", "", 0},
      {stNFS, false, 2049, "nfs", "", 0},        {stWebDav, true, 8443, "https", "", 8443},
      {stWebDav, false, 0, "http", "", 0},       {stFTP, false, 2121, "ftp", "", 2121},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = BaseShare();
    S.ShareType = C.Type;
    S.WebDavUseSSL = C.SSL;
    S.Port = C.Port;
    S.Domain = "W;O@RK/x";
    // Server, domain and path hold characters that would act as separators in a URL. They must
    // arrive unencoded, which shows the parts are not cut out of the finished address.
    S.URL = "nas@evil:99/x";
    S.RemotePath = "a b?#%41;@\n";
    Mount(S);
    // ASSERT leaves the test here, because dereferencing an empty optional on the next line would
    // be undefined.
    ASSERT_TRUE(Last().Address.has_value()) << C.Scheme;
    const NetworkMountAddress A = *Last().Address;
    EXPECT_EQ(A.Scheme, C.Scheme);
    EXPECT_EQ(A.Domain, C.Domain) << C.Scheme;
    EXPECT_EQ(A.Server, "nas@evil:99/x");
    EXPECT_EQ(A.Port, C.PartsPort) << C.Scheme;
    // The leading slash is the one change made to the path; the existing "%41" is not decoded and
    // the trailing newline is not trimmed.
    EXPECT_EQ(A.Path, "/a b?#%41;@\n");
  }
}

TEST_F(vlk_MountThread_NetFS, LoginOptions)
{
  struct Case
  {
    const char* Name;
    bool UseLogin;
    QString User, Password;
    bool CustomPath;
    QString Lines; // what follows the head up to the URL line
    // Empty means the option is left unset, which is distinct from either UI value; Guest below
    // works the same way.
    std::optional<QString> UIOption;
    std::optional<bool> Guest;
    // Tells whether the options are passed at all. With only a password they are present but hold
    // neither a UI option nor a guest flag; with login off they are absent.
    bool OpenOptions;
  };
  const QString Hidden = "\n- LOGIN: Username and Password known - User login with hidden window";
  const QString Caution = "- CAUTION: Login with credentials set, using Guest login (credentials missing)";
  // The first two rows expect the same text and differ only in the recorded option: a custom path
  // turns NoUI into ForceUI. A lone user name also forces the window, while no credentials at all
  // means guest.
  const Case Cases[] = {
      {"user and password", true, "me", "pw", false, Hidden, QString("NoUI"), {}, true},
      {"user and password, custom path", true, "me", "pw", true, Hidden, QString("ForceUI"), {}, true},
      {"user only",
       true,
       "me",
       "",
       false,
       Caution + "\n- LOGIN: Username known, missing Password - Show login window",
       QString("ForceUI"),
       {},
       true},
      {"neither",
       true,
       "",
       "",
       false,
       Caution + "\n- LOGIN: Username and Password missing - Assuming Guest login",
       {},
       true,
       true},
      {"password only", true, "", "pw", false, Caution, {}, {}, true},
      {"login off", false, "me", "pw", false, "\n- LOGIN -- No login", {}, {}, false},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = BaseShare();
    S.UseLogin = C.UseLogin;
    S.Username = C.User;
    S.Password = C.Password;
    S.UseCustomPath = C.CustomPath;
    // Filled in for every case but used only where CustomPath is on; it lies under the temporary
    // home so that the folder can be created there.
    S.CustomMountPath = Home.Path() + "/custom";
    const QString Result = Mount(S);
    // Matching from the start up to the URL line proves that no further login or caution line
    // slips in between.
    EXPECT_TRUE(Result.startsWith(Head + C.Lines + "\n  URL: ")) << C.Name << ": " << qPrintable(Result);
    const NetworkMountRequest R = Last();
    EXPECT_EQ(R.OpenOptions.has_value(), C.OpenOptions) << C.Name;
    if (R.OpenOptions) {
      EXPECT_EQ(R.OpenOptions->UIOption, C.UIOption) << C.Name;
      EXPECT_EQ(R.OpenOptions->Guest, C.Guest) << C.Name;
    }
    // Credentials travel only as their own arguments, never in the URL.
    EXPECT_EQ(R.User, C.UseLogin && !C.User.isEmpty() ? std::optional<QString>(C.User) : std::nullopt) << C.Name;
    // User and password are judged separately: a password without a user is still handed over, and
    // with login off neither is, although the share holds both.
    EXPECT_EQ(R.Password, C.UseLogin && !C.Password.isEmpty() ? std::optional<QString>(C.Password) : std::nullopt)
        << C.Name;
    EXPECT_FALSE(R.URL.contains("pw")) << C.Name;
  }
}

TEST_F(vlk_MountThread_NetFS, MountFolderAndReadOnly)
{
  TNetworkShare S = BaseShare();
  // No custom folder, read-only: only the flags.
  S.MountReadOnly = true;
  QString Result = Mount(S);
  EXPECT_TRUE(Result.contains("\n  Mount directory: macOS will mount against a mount directory in \"/Volumes\""
                              "\n  Read-Only for NetFS API call (this may be unreliabel)\n- NetFSMountURL: "))
      << qPrintable(Result);
  // Guards the dereferences below. The folder choice has to be unset rather than false when no
  // custom folder is used.
  ASSERT_TRUE(Last().MountOptions.has_value());
  EXPECT_EQ(Last().MountOptions->MountFlags, 1);
  EXPECT_FALSE(Last().MountOptions->MountAtMountDir.has_value());
  EXPECT_FALSE(Last().MountPath.has_value());

  // A custom folder ("~" made absolute) is created; mount on it or in a folder inside it.
  S.MountReadOnly = false;
  S.UseCustomPath = true;
  S.CustomMountPath = "~/Mounts/nas";
  const QString Folder = QDir::homePath() + "/Mounts/nas";
  // The first pass has to create the folder and the second finds it already there, so both
  // situations are covered.
  for (bool AtDir : {true, false}) {
    S.CustomIsMountPoint = AtDir;
    Result = Mount(S);
    const QString Line = AtDir
                             ? "\n  Mount directory: macOS will mount against \"" + Folder + "\""
                             : "\n  Mount directory: macOS will mount against a mount directory in \"" + Folder + "\"";
    EXPECT_TRUE(Result.contains(Line)) << qPrintable(Result);
    EXPECT_TRUE(QFileInfo(Folder).isDir());
    EXPECT_EQ(Last().MountPath, Folder);
    ASSERT_TRUE(Last().MountOptions.has_value());
    // With a custom folder the choice is always sent, so false must arrive as an explicit false,
    // not as an unset value.
    EXPECT_EQ(Last().MountOptions->MountAtMountDir, AtDir);
    EXPECT_FALSE(Last().MountOptions->MountFlags.has_value());
  }

  // Anything with /Volumes in it is dropped for the default place.
  S.CustomMountPath = "/Users/user1/Volumes/data";
  Result = Mount(S);
  EXPECT_TRUE(Result.startsWith(Head + "- WARNING - Custom mount path in /Volumes not allowed, using default path "
                                       "instead\n- LOGIN -- No login"))
      << qPrintable(Result);
  EXPECT_TRUE(Result.contains("mount directory in \"/Volumes\""));
  EXPECT_FALSE(Last().MountPath.has_value());
  EXPECT_FALSE(Last().MountOptions.has_value());

  // A folder that cannot be made ends the route before the service is called.
  QFile Blocker(Home.Path() + "/file");
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  S.CustomMountPath = Home.Path() + "/file/below";
  const qsizetype Before = Service.Requests().size();
  Result = Mount(S);
  EXPECT_TRUE(Result.endsWith("\n- Error - Unable to create custom mount directory (" + Home.Path() + "/file/below)"));
  // The count is compared because Last() would only show the request of the previous mount.
  EXPECT_EQ(Service.Requests().size(), Before);
}

TEST_F(vlk_MountThread_NetFS, ChecksBeforeTheCall)
{
  struct Case
  {
    std::function<void(TNetworkShare&)> Edit;
    QString Line;
  };
  const Case Cases[] = {
      {[](TNetworkShare& S) { S.ShareType = stSSHFS; }, "- ERROR - Unsupported share type for NetFS API"},
      {[](TNetworkShare& S) { S.URL.clear(); }, "- ERROR - Missing server (blank)"},
      {[](TNetworkShare& S) { S.RemotePath.clear(); }, "- ERROR - Missing remote path on server (blank)"},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = BaseShare();
    C.Edit(S);
    // Exact equality, so a failed check must end the report with no login, URL or result line
    // after it.
    EXPECT_EQ(Mount(S), Head + C.Line);
  }
  // Holds for all three cases at once, since nothing in this test was meant to reach the service.
  EXPECT_TRUE(Service.Requests().isEmpty());
  EXPECT_EQ(Log.Lines().size(), 3); // only the head line each time
}

// Every row of the result table, the unknown codes and the NFS lines.
TEST_F(vlk_MountThread_NetFS, ResultTable)
{
  struct Case
  {
    // Only the low 16 bits count, read as a signed number: 65536 becomes 0 and is a success, and
    // 58934 becomes 58934 - 65536 = -6602, which gives the same "Mount failed" as that code.
    qint32 Status;
    TNetworkShareType Type;
    // Decides the text for 549: guest access refused without login, unknown share or user with it.
    bool Login;
    QString Tail;
  };
  const QString E = "\n- NetFSMountURL: Error - ";
  // Not const because the rows of Range are appended below. The NFS rows show that a second line
  // is added after the general error for 1, 2, 5, 6 and 13, while 7 and -5 get none and 13 over
  // SMB gets none either.
  QList<Case> Cases{
      {0, stSMB, true, "\n- NetFSMountURL: Mount succesfull - API did not return an Error code, wait for confirmation"},
      {65536, stSMB, true,
       "\n- NetFSMountURL: Mount succesfull - API did not return an Error code, wait for confirmation"},
      {17, stSMB, true, "\n- NetFSMountURL: Information - Share already mounted"},
      {22, stSMB, true, E + "Server rejected the connection: Authentication error"},
      {60, stSMB, true, E + "Unable to reach server"},
      {80, stSMB, true, E + "Unknown user or invalid password"},
      {549, stSMB, false, "\nError - Guest access not allowed"},
      {549, stSMB, true, "\nError - Unknown Share or User"},
      {-5045, stSMB, true, E + "Password needs to be changed"},
      {-5046, stSMB, true, E + "Password change Policy error"},
      {-5996, stSMB, true, E + "Version of file access protocol not supported by server"},
      {-5997, stSMB, true, E + "Authentication mechanism not supported by server"},
      {-5998, stSMB, true, E + "Share point not available"},
      {-5999, stSMB, true, E + "Account restricted"},
      {-6003, stSMB, true, E + "Share point not available"},
      {-6004, stSMB, true, E + "Guest access not supported"},
      {-6005, stSMB, true, E + "Share already closed"},
      {-6600, stSMB, true, E + "Internal error"},
      {-6602, stSMB, true, E + "Mount failed"},
      {58934, stSMB, true, E + "Mount failed"},
      {-3206, stSMB, true, E + "Mount failed (Error code: -3206)"},
      {45, stAFP, true, E + "Mount failed (Error code: 45)"},
      {13, stSMB, true, E + "Mount failed (Error code: 13)"},
      {13, stNFS, true, E + "Mount failed (Error code: 13)\n- NetFSMountURL: NFS Error - Permission denied"},
      {1, stNFS, true,
       E + "Mount failed (Error code: 1)\n- NetFSMountURL: NFS Error - Owner specific Permission error: Not Owner"},
      {2, stNFS, true, E + "Mount failed (Error code: 2)\n- NetFSMountURL: NFS Error - No such file or directory"},
      {5, stNFS, true,
       E + "Mount failed (Error code: 5)\n- NetFSMountURL: NFS Error - I/O error while processing the requested "
           "operation"},
      {6, stNFS, true,
       E + "Mount failed (Error code: 6)\n- NetFSMountURL: NFS Error - I/O error, No such device or address"},
      {7, stNFS, true, E + "Mount failed (Error code: 7)"},
      {-5, stNFS, true, E + "Mount failed (Error code: -5)"},
  };
  // These codes share one form, the error prefix plus the text, so only the differing parts are
  // listed. The numbers have gaps; -3206 falls into one and is tested above as an unknown code.
  const std::pair<qint32, const char*> Range[] = {{-3200, "Permission denied"},
                                                  {-3201, "No such file or directory"},
                                                  {-3202, "No such resource"},
                                                  {-3203, "Interrupted system service"},
                                                  {-3204, "I/O error"},
                                                  {-3205, "No such device or address"},
                                                  {-3208, "Bad file number"},
                                                  {-3210, "Try operation again later"},
                                                  {-3211, "Not enough space"},
                                                  {-3212, "Permission denied"},
                                                  {-3213, "Bad address"},
                                                  {-3215, "Device or resource busy"},
                                                  {-3216, "File exists"},
                                                  {-3218, "No such device"},
                                                  {-3221, "Invalid argument"},
                                                  {-3234, "Call would block, so was aborted"},
                                                  {-3237, "Socket operation on non-socket"},
                                                  {-3238, "Destination address required"},
                                                  {-3240, "Protocol wrong type for socket"},
                                                  {-3241, "Protocol not available"},
                                                  {-3242, "Protocol not supported"},
                                                  {-3243, "Socket type not supported"},
                                                  {-3244, "Operation not supported on socket"},
                                                  {-3247, "Address already in use"},
                                                  {-3248, "Can't assign requested address"},
                                                  {-3249, "Network is down"},
                                                  {-3250, "Network is unreachable"},
                                                  {-3251, "Network dropped connection on reset"},
                                                  {-3252, "Software caused connection abort"},
                                                  {-3253, "Connection reset by peer"},
                                                  {-3254, "No buffer space available"},
                                                  {-3255, "Socket is already connected"},
                                                  {-3256, "Socket is not connected"},
                                                  {-3257, "Can't send after socket shutdown"},
                                                  {-3258, "Too many references: can't splice"},
                                                  {-3259, "Connection timed out"},
                                                  {-3260, "Connection refused"},
                                                  {-3263, "Host is down"},
                                                  {-3264, "No route to host"}};
  for (const auto& [Code, Text] : Range)
    Cases << Case{Code, stSMB, true, E + Text};
  for (const Case& C : Cases) {
    TNetworkShare S = BaseShare();
    S.ShareType = C.Type;
    S.UseLogin = C.Login;
    S.Username = C.Login ? "me" : "";
    S.Password = C.Login ? "pw" : "";
    // The log grows over the whole loop, so its size is noted to look only at the lines of this
    // mount.
    const int LogBefore = Log.Lines().size();
    const QString Result = Mount(S, C.Status);
    // No custom folder or read-only is set, so the directory line comes right before the result,
    // and matching through to the end rules out extra text.
    EXPECT_TRUE(
        Result.endsWith("\n  Mount directory: macOS will mount against a mount directory in \"/Volumes\"" + C.Tail))
        << C.Status << ": " << qPrintable(Result);
    const QStringList Lines = Log.Lines().mid(LogBefore);
    // Repeats the reduction to a signed 16-bit value, because the log shows the reduced code and
    // not the raw status.
    const qint16 Code = qint16(C.Status & 0xFFFF);
    // The third line of each mount. value() yields an empty string if the line is missing, so the
    // comparison fails instead of reading past the end.
    EXPECT_EQ(Lines.value(2), "VLK4: THREADID = \nRESULT: " + QString::number(Code)) << C.Status;
    // Codes the table does not know go to the system log with the whole text.
    const bool Unknown = C.Tail.contains("(Error code: ");
    // Derived from the expected text, so NFS codes count as unknown even when an extra NFS line
    // explains them: 13 over NFS still logs a fourth line.
    EXPECT_EQ(Lines.size(), Unknown ? 4 : 3) << C.Status;
    if (Unknown) {
      EXPECT_EQ(Lines.value(3), "VLK4: THREAD ID \n" + Result) << C.Status;
    }
  }
}
