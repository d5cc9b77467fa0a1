// Status reports: matching mounted volumes to shares, what changed, network loss,
// gateway changes and servers that appeared.

#include <QDir>
#include <QFile>

#include "MountControlFixture.h"

namespace {

// Feeds made-up status results to the control and looks at what it does with them. A test adds
// shares, sets Ports.Results and calls Report, which runs a whole update; some call
// MatchMountedShare alone to test the matching. A new fixture is still in its initial round, so
// tests of ordinary reports first set InitialStatusRound to false.
class vlk_MountControl_Status : public MountControlFixture
{
protected:
  vlk_MountControl_Status()
  {
    // A working network with a known gateway. The previous gateway is left open: tests that want
    // no gateway change copy GatewayMAC to PreviousGatewayMAC, as a difference starts automatic
    // mounting.
    Ports.Results.NetworkActive = true;
    Ports.Results.GatewayIP = QStringLiteral("10.0.0.1");
    Ports.Results.GatewayMAC = QStringLiteral("AA:BB:CC:00:00:01");
    Ports.Results.IntervalMS = 5000;
    Ports.Results.StepMS = 500;
  }
  // A volume that agrees with the share in type, server, path and user, and so matches it. Tests
  // change single fields afterwards to break the match or to move the volume.
  static TMountedShare Volume(const TNetworkShare& S, const QString& MountPoint)
  {
    TMountedShare M;
    M.Server = S.URL;
    M.ShareType = S.ShareType;
    M.Path = S.RemotePath;
    M.User = S.Username;
    M.MountPoint = MountPoint;
    return M;
  }
  // A report after the first one.
  void Report(const TMountedShares& Mounted)
  {
    // The list is the full picture of what is mounted now: a share mounted before and absent from
    // it counts as unmounted.
    Ports.Results.MountedShares = Mounted;
    Control.StatusUpdate(QStringLiteral("status text"));
  }
};

// The first report finds what was mounted before the program looked, so it marks and logs the
// shares but notifies nobody, and the gateway it meets is not a change. The second report behaves
// normally.
TEST_F(vlk_MountControl_Status, FirstReportMutesNotificationsAndCountsNoGatewayChange)
{
  TNetworkShare A = MakeShare(QStringLiteral("A"));
  TNetworkShare B = MakeShare(QStringLiteral("B"));
  TNetworkShare C = MakeShare(QStringLiteral("C"));
  // A request is running with one attempt left. Being found mounted has to end it, or the retry
  // pass would go on with a share that is there.
  A.MountAttemptsLeft = 1;
  A.LastMountAttempt = Ago(5000);
  Add(A);
  Add(B);
  Add(C);
  Ports.Results.PreviousGatewayMAC = QStringLiteral("00:00:00:00:00:00");

  Report({Volume(A, QStringLiteral("/mnt/a")), Volume(B, QStringLiteral("/mnt/b"))});

  EXPECT_TRUE(At(0).Mounted);
  EXPECT_TRUE(At(1).Mounted);
  EXPECT_FALSE(At(2).Mounted);
  EXPECT_EQ(At(0).MountedPath, QStringLiteral("/mnt/a"));
  EXPECT_EQ(At(0).MountAttemptsLeft, -1); // the request is over
  EXPECT_EQ(At(0).LastMountAttempt, 0);
  EXPECT_TRUE(Ports.Notifications.isEmpty());
  // The order of a full update: heading, settings, the matched volumes one by one, the total, the
  // list of new shares, and the closing line. C is not mounted, yet the total says all matched,
  // because it counts volumes and not shares.
  EXPECT_TRUE(LoggedInOrder(
      {QStringLiteral("-- STATUS UPDATE - THREAD CALLBACK ------------------------------------------------\n"),
       QStringLiteral("Update type\n - Initial read     : YES\n - Timed Interval   : -\n - Get Network info : -\n - "
                      "Forced Update    : -\n\nStatus Interval     : 5000 milliseconds\nInterval Interrupts : 500 "
                      "milliseconds\nFailed mount after  : 30000 milliseconds\n\nDefault gateway     : 10.0.0.1 (MAC: "
                      "AA:BB:CC:00:00:01)\n"),
       QStringLiteral("- First status check - Muting notifications for already active shares"),
       QStringLiteral("- Mount Status Updated: Counted 2 active share(s)"),
       QStringLiteral("- Active share: A(Path: /mnt/a)"), QStringLiteral("- Active share: B(Path: /mnt/b)"),
       QStringLiteral("- Matched 2 Network shares. (matched all)"),
       QStringLiteral("- New actived share(s): \n  - A(/mnt/a)\n  - B(/mnt/b)"),
       QStringLiteral("\n-- STATUS UPDATE - COMPLETED ------------------------------------------------------")}));
  EXPECT_FALSE(Logged(QStringLiteral("- Detected Default gateway change (!)")));
  // The gateway is recorded even though no change is reported, so that the next report has
  // something to compare with.
  EXPECT_EQ(Ports.PreviousGateway, (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("AA:BB:CC:00:00:01")}));
  EXPECT_FALSE(Control.InitialStatusRound);
  EXPECT_EQ(Log.Entries[0].BlankLineBefore, true);
  EXPECT_EQ(Ports.TrayMenuUpdates, 1);

  // Notifications are back for the next report.
  Log.Clear();
  // Only B is missing now. A is mounted as before and must bring no second notification, which the
  // count of one checks.
  Report({Volume(A, QStringLiteral("/mnt/a"))});
  ASSERT_EQ(Ports.Notifications.size(), 1);
  EXPECT_EQ(Ports.Notifications[0].Title, QStringLiteral("Share Unmounted"));
  EXPECT_EQ(Ports.Notifications[0].Message, QStringLiteral("B"));
  EXPECT_EQ(Ports.Notifications[0].Comment, QStringLiteral("/mnt/b"));
  EXPECT_TRUE(Logged(QStringLiteral("- Unmounted share(s): \n  - B(/mnt/b)")));
  // The path is cleared after the unmount, but only once the notification and the log line have
  // used it.
  EXPECT_TRUE(At(1).MountedPath.isEmpty());
  EXPECT_FALSE(Logged(QStringLiteral("- Detected Default gateway change (!)")));
}

// A report answers the requests that led to it: the pending flags are taken back, or each
// following report would be forced too. The flags in Results only say what kind of report this is
// and appear in the log as YES.
TEST_F(vlk_MountControl_Status, FlagsAndSwitchesAroundAReport)
{
  Control.InitialStatusRound = false;
  Ports.Results.ForcedUpdate = true;
  Ports.Results.GetNetworkInfo = true;
  Ports.Results.GatewayIP = QStringLiteral("0.0.0.0");
  Ports.ForcedUpdate = Ports.GetNetworkInfo = true;
  Ports.RawDumps = true;
  Report({});
  EXPECT_TRUE(Logged(QStringLiteral("- RAW DUMP: \n\nstatus text")));
  EXPECT_TRUE(Logged(QStringLiteral(
      "Update type\n - Initial read     : -\n - Timed Interval   : -\n - Get Network info : YES\n - Forced Update    : "
      "YES\n\nStatus Interval     : 5000 milliseconds\nInterval Interrupts : 500 milliseconds\nFailed mount after  : "
      "30000 milliseconds\n\nNetwork             : No network available\n")));
  EXPECT_FALSE(Ports.ForcedUpdate);
  EXPECT_FALSE(Ports.GetNetworkInfo);
  // Scanning for mounts is switched off while the report is worked on and on again afterwards,
  // once each and in this order.
  EXPECT_EQ(Ports.ScanMountsWrites, (QList<bool>{false, true}));
  EXPECT_TRUE(Logged(QStringLiteral("- Updating \"Mount onAppear\" list")));
}

// One row of the matching test: what the volume reports, the aliases the share has, and whether
// the two belong together.
struct MatchCase
{
  const char* Name;
  TNetworkShareType Type;
  QString Aliases;
  QString Server, Path, User;
  bool Matches;
  // False for an ordinary mount, which stands for its own folder only. When true, a share further
  // down in the volume matches as well.
  bool CoversSubfolders = false;
};

// Type and server must agree, the server exactly or as a whole alias in any case. The path counts
// except for SSH, without its trailing slash. The user counts for AFP, SSHFS and SSH, not for SMB
// and NFS. A covering volume matches at folder borders only: /DA is the beginning of /data in
// letters but not a folder above it.
TEST_F(vlk_MountControl_Status, MatchRulesPerType)
{
  // The share: server nas.local, path /data, user alice.
  const MatchCase Cases[] = {
      {"Exact", stAFP, QString(), QStringLiteral("nas.local"), QStringLiteral("/data"), QStringLiteral("alice"), true},
      {"AliasAnyCase", stSMB, QStringLiteral("[nas][192.168.1.2]"), QStringLiteral("NAS"), QStringLiteral("/data"),
       QString(), true},
      {"AliasStoredUpperCase", stSMB, QStringLiteral("[NAS-2]"), QStringLiteral("nas-2"), QStringLiteral("/data"),
       QString(), true},
      {"AliasMustBeWhole", stSMB, QStringLiteral("[nas-2]"), QStringLiteral("nas"), QStringLiteral("/data"), QString(),
       false},
      {"ServerCaseIsExact", stSMB, QString(), QStringLiteral("NAS.local"), QStringLiteral("/data"), QString(), false},
      {"AFPOtherUser", stAFP, QString(), QStringLiteral("nas.local"), QStringLiteral("/data"), QStringLiteral("bob"),
       false},
      {"SMBOtherUser", stSMB, QString(), QStringLiteral("nas.local"), QStringLiteral("/data"), QStringLiteral("bob"),
       true},
      {"NFSOtherUser", stNFS, QString(), QStringLiteral("nas.local"), QStringLiteral("/data"), QStringLiteral("bob"),
       true},
      {"SSHFSOtherUser", stSSHFS, QString(), QStringLiteral("nas.local"), QStringLiteral("/data"),
       QStringLiteral("bob"), false},
      {"VolumeTrailingSlash", stAFP, QString(), QStringLiteral("nas.local"), QStringLiteral("/data/"),
       QStringLiteral("alice"), true},
      {"OtherPath", stAFP, QString(), QStringLiteral("nas.local"), QStringLiteral("/other"), QStringLiteral("alice"),
       false},
      // SMB share names know no case (GVfs lists them in lower case); other paths do.
      {"SMBShareAnyCase", stSMB, QString(), QStringLiteral("nas.local"), QStringLiteral("/DATA/"), QString(), true},
      {"AFPPathCaseIsExact", stAFP, QString(), QStringLiteral("nas.local"), QStringLiteral("/Data"),
       QStringLiteral("alice"), false},
      // A GVfs mount of a whole server or share holds the share's folder.
      {"WholeServer", stAFP, QString(), QStringLiteral("nas.local"), QStringLiteral("/"), QStringLiteral("alice"), true,
       true},
      {"FolderAboveWithoutGVfs", stAFP, QString(), QStringLiteral("nas.local"), QStringLiteral("/"),
       QStringLiteral("alice"), false},
      {"OnlyWholeFoldersBelow", stSMB, QString(), QStringLiteral("nas.local"), QStringLiteral("/DA"), QString(), false,
       true},
      {"SSHAnyPath", stSSH, QString(), QStringLiteral("nas.local"), QString(), QStringLiteral("alice"), true},
      {"OtherType", stFTP, QString(), QStringLiteral("nas.local"), QStringLiteral("/data"), QStringLiteral("alice"),
       false},
  };
  for (const MatchCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ShareList().Clear();
    // The share becomes AFP in the FTP row, so that everything but the type agrees and the type
    // alone prevents the match.
    TNetworkShare S = MakeShare(QStringLiteral("Nas"), C.Type == stFTP ? stAFP : C.Type);
    S.ServerAliases = C.Aliases;
    S.Username = QStringLiteral("alice");
    Add(S);
    TMountedShare M;
    M.ShareType = C.Type;
    M.Server = C.Server;
    M.Path = C.Path;
    M.User = C.User;
    M.Port = QStringLiteral("1234"); // never compared
    M.CoversSubfolders = C.CoversSubfolders;
    EXPECT_EQ(Control.MatchMountedShare(M), C.Matches);
    // The return value and the mark on the share have to agree: a refused volume must leave no
    // trace.
    EXPECT_EQ(At(0).Mounted, C.Matches);
  }
}

// A GVfs volume that holds a whole server or share: the share of a folder in it is mounted at
// that folder, which is what the window opens and unmounts.
TEST_F(vlk_MountControl_Status, ShareBelowAVolumeIsAtItsOwnFolder)
{
  // Stands for the place of the volume's top folder; the expected paths are this text plus
  // whatever part of the share's path lies below the volume.
  const QString Fuse = QStringLiteral("/run/user/1000/gvfs/dav:host=nas,port=8080,ssl=false");
  // The volume's path is taken off the front of the share's and the rest appended. Volume /team/
  // and share /team/docs leave /docs; equal folders leave nothing, so the path stays as it is.
  // Trailing slashes never reach the result.
  const struct
  {
    TNetworkShareType Type;
    QString Mounted, Share;
    bool Covers;
    QString MountedPath;
  } Cases[] = {
      {stWebDav, QStringLiteral("/"), QStringLiteral("/team"), true, Fuse + QStringLiteral("/team")},
      {stWebDav, QStringLiteral("/"), QStringLiteral("/team/docs/"), true, Fuse + QStringLiteral("/team/docs")},
      {stWebDav, QStringLiteral("/"), QStringLiteral("/"), true, Fuse},
      {stWebDav, QStringLiteral("/team"), QStringLiteral("/team/"), true, Fuse},
      {stWebDav, QStringLiteral("/team/"), QStringLiteral("/team/docs"), true, Fuse + QStringLiteral("/docs")},
      // SMB share names know no case; the folder keeps the share's own writing.
      {stSMB, QStringLiteral("/team"), QStringLiteral("/TEAM/Sub"), true, Fuse + QStringLiteral("/Sub")},
      // A kernel mount is only ever its own folder.
      {stWebDav, QStringLiteral("/team"), QStringLiteral("/team/"), false, Fuse},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(qPrintable(C.Mounted + u' ' + C.Share));
    ShareList().Clear();
    TNetworkShare S = MakeShare(QStringLiteral("Nas"), C.Type);
    S.RemotePath = C.Share;
    Add(S);
    TMountedShare M = Volume(S, Fuse);
    // Volume has copied the share's own path, so it must be replaced by the folder that is really
    // mounted; otherwise every row would compare equal folders.
    M.Path = C.Mounted;
    M.CoversSubfolders = C.Covers;
    ASSERT_TRUE(Control.MatchMountedShare(M));
    EXPECT_EQ(At(0).MountedPath, C.MountedPath);
    // The log has to name the derived folder too, not the place of the whole volume.
    EXPECT_TRUE(Logged(QStringLiteral("- Active share: Nas(Path: ") + C.MountedPath + u')'));
  }
}

// One volume marks one share, the first in list order that fits. For SSH sessions the process
// takes the place of the folder, and its PID is watched to notice the end of the session.
TEST_F(vlk_MountControl_Status, MatchMarksFirstInTreeOrderAndWatchesSessions)
{
  TNetworkShare A = MakeShare(QStringLiteral("First"));
  TNetworkShare B = A;
  // B is a full copy of A, identity included, and needs its own GUID to be a separate share with
  // the same target.
  NewShareGUID(B.ShareGUID);
  B.MenuTitle = QStringLiteral("Second");
  TNetworkShare W = MakeShare(QStringLiteral("Wake"), stWOL);
  W.URL = A.URL;
  // The Wake-on-LAN entry goes first and has the same server, so a search that did not pass over
  // it would stop there.
  Add(W);
  Add(A);
  Add(B);
  EXPECT_TRUE(Control.MatchMountedShare(Volume(A, QStringLiteral("/mnt/x"))));
  EXPECT_FALSE(At(0).Mounted); // Wake-on-LAN entries never match
  EXPECT_TRUE(At(1).Mounted);
  EXPECT_FALSE(At(2).Mounted);

  TNetworkShare S = MakeShare(QStringLiteral("Shell"), stSSH);
  // A disabled share is still recognised when its session runs; the log marks it as disabled.
  S.Enabled = false;
  S.Username = QStringLiteral("alice");
  Add(S);
  TMountedShare M = Volume(S, QString());
  // The path differs from the share's on purpose: SSH sessions are matched without it.
  M.Path = QStringLiteral("/elsewhere");
  M.PID = 4242;
  EXPECT_TRUE(Control.MatchMountedShare(M));
  EXPECT_EQ(At(3).PID, 4242);
  EXPECT_EQ(Ports.WatchedPIDs, QList<qint32>{4242});
  EXPECT_TRUE(Logged(QStringLiteral("- Active share: [DISABLED] Shell(PID: 4242)")));
  // The same process again is not watched twice.
  EXPECT_TRUE(Control.MatchMountedShare(M));
  // The PID is still listed once. A session shows up in every report while it runs, so without
  // this check the watches would pile up.
  EXPECT_EQ(Ports.WatchedPIDs.size(), 1);
}

// With raw dumps on, each search is logged with all the volume's details. The user name is hidden
// behind a fixed row of eight asterisks, which does not give away its length, unless RevealUsers
// is set.
TEST_F(vlk_MountControl_Status, MatchDetailsMaskTheUser)
{
  Ports.RawDumps = true;
  TMountedShare M;
  M.ShareType = stAFP;
  M.Server = QStringLiteral("nas");
  M.Port = QStringLiteral("548");
  M.Path = QStringLiteral("/p");
  M.User = QStringLiteral("alice");
  M.MountPoint = QStringLiteral("/mnt/p");
  for (bool Reveal : {false, true}) {
    Log.Clear();
    Ports.RevealUsers = Reveal;
    EXPECT_FALSE(Control.MatchMountedShare(M));
    // No share exists, so the details are the only entry, and the index below is valid.
    ASSERT_EQ(Log.Entries.size(), 1);
    EXPECT_EQ(Log.Entries[0].Text,
              QStringLiteral("- Looking for a match for:\n    Share type : stAFP\n    Server     : "
                             "nas\n    Port       : 548\n    Full path  : \n    Path       : "
                             "/p\n    User       : ") +
                  (Reveal ? QStringLiteral("alice") : QStringLiteral("********")) +
                  QStringLiteral("\n    Mountpoint : /mnt/p\n    PID        : 0"));
  }
}

// What a new mount sets off: a notification, the folder opened, the share's script, and the icon
// hidden. An SSH session gets its own title and is not revealed, as it has no folder to show.
TEST_F(vlk_MountControl_Status, NewlyMountedSharesAreRevealedRunTheirScriptAndNotify)
{
  // In the initial round the notifications would be muted and the test would see none.
  Control.InitialStatusRound = false;
  struct Case
  {
    TNetworkShareType Type;
    QString Title;
  };
  const Case Cases[] = {{stSMB, QStringLiteral("Share Mounted")},
                        {stSSHFS, QStringLiteral("Share Mounted")},
                        {stSSH, QStringLiteral("SSH Sesion started")}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Title.toStdString());
    ShareList().Clear();
    Ports.Notifications.clear();
    Ports.Reveals.clear();
    Runner.ClearCalls();
    TNetworkShare S = MakeShare(QStringLiteral("Nas"), C.Type);
    S.RevealOnMount = true;
    S.HideDesktopIcon = true;
    S.UseAutoRunScript = true;
    S.AutoRunScript = QStringLiteral("echo mounted");
    Add(S);
    TMountedShare M = Volume(S, QStringLiteral("/mnt/nas"));
    Report({M});
    ASSERT_EQ(Ports.Notifications.size(), 1);
    EXPECT_EQ(Ports.Notifications[0].Title, C.Title);
    EXPECT_EQ(Ports.Notifications[0].Comment, QStringLiteral("/mnt/nas"));
    EXPECT_EQ(Ports.Reveals, C.Type == stSSH ? QStringList() : QStringList{QStringLiteral("/mnt/nas reveal")});
    // The script runs before the icon is changed, and Finder is restarted last, after the
    // attribute it has to read is set.
    EXPECT_EQ(Runner.CallLines(),
              (QStringList{QStringLiteral("/bin/sh -c echo mounted"),
                           QStringLiteral("xattr -wx com.apple.FinderInfo "
                                          "0000000000000000400000000000000000000000000000000000000000000000 /mnt/nas"),
                           QStringLiteral("killall Finder")}));
    EXPECT_EQ(Ports.NodeLooks, QList<qint32>{0});
    Ports.NodeLooks.clear();
  }
}

// A share that does not hide its icon has the attribute removed, followed by the same Finder
// restart. Without a mount, a path or the icon tools no program is run at all.
TEST_F(vlk_MountControl_Status, DesktopIconShownAgainOrLeftAlone)
{
  TNetworkShare S = MakeShare(QStringLiteral("Nas"));
  S.Mounted = true;
  S.MountedPath = QStringLiteral("/mnt/nas");
  Control.ApplyHideDesktopIcon(S);
  EXPECT_EQ(Runner.CallLines(),
            (QStringList{QStringLiteral("xattr -d com.apple.FinderInfo /mnt/nas"), QStringLiteral("killall Finder")}));
  Runner.ClearCalls();
  // Each row takes away one of the three conditions and leaves the other two, so each is shown to
  // be needed by itself.
  const struct
  {
    bool Mounted, Tools;
    QString Path;
  } Never[] = {{false, true, QStringLiteral("/mnt/nas")}, {true, true, QString()}, {true, false, QStringLiteral("/m")}};
  for (const auto& C : Never) {
    S.Mounted = C.Mounted;
    S.MountedPath = C.Path;
    Ports.IconTools = C.Tools;
    Control.ApplyHideDesktopIcon(S);
  }
  EXPECT_TRUE(Runner.Calls().isEmpty());
}

// After an unmount the leftover folder is deleted only if it is empty, or holds just .DS_Store,
// and lies where the program itself would have mounted the share. Every other folder may be the
// user's own and has to stay.
TEST_F(vlk_MountControl_Status, EmptyMountFolderIsRemovedAfterAnUnmount)
{
  Control.InitialStatusRound = false;
  // Folders are relative to the home folder; the share's custom mount folder is "mnt".
  struct Case
  {
    const char* Name;
    // A path below the temporary home, so the deleting never touches real folders.
    QString Folder;    // where the volume was mounted
    QStringList Files; // put into it
    bool Removed;
    TNetworkShareType Type = stSMB;
    TMounStyle Style = msCommandline;
    bool UseCustomPath = false;
    bool CustomIsMountPoint = false;
  };
  // The refused rows try ways to look like the mount folder: mnt2 begins with the same letters,
  // mnt/../own climbs out, and mnt/link/nas leads through a link into own. The mount folder mnt
  // itself stays, unless CustomIsMountPoint says that the share is mounted right on it.
  const Case Cases[] = {
      {"Empty", QStringLiteral("mnt/nas"), {}, true},
      {"OnlyFinderFile", QStringLiteral("mnt/nas"), {QStringLiteral(".DS_Store")}, true},
      {"NotEmpty", QStringLiteral("mnt/nas"), {QStringLiteral("file.txt")}, false},
      {"SystemVolumes", QStringLiteral("mnt/Volumes/nas"), {}, false},
      {"SSHFSInItsFolder", QStringLiteral("mnt/data (nas.local)"), {}, true, stSSHFS, msSystemDefault},
      {"ServiceInCustomFolder", QStringLiteral("mnt/nas"), {}, true, stSMB, msSystemDefault, true},
      // The user's own mount of the same export, outside the share's folders.
      {"UsersOwnFolder", QStringLiteral("own/nas"), {}, false},
      {"FolderBesideTheMountFolder", QStringLiteral("mnt2"), {}, false},
      {"TheMountFolderItself", QStringLiteral("mnt"), {}, false},
      {"ClimbsOut", QStringLiteral("mnt/../own"), {}, false},
      {"LinkLeadsOut", QStringLiteral("mnt/link/nas"), {}, false},
      {"ServiceWithoutCustomFolder", QStringLiteral("mnt/nas"), {}, false, stSMB, msSystemDefault, false},
      {"CustomFolderIsTheMountPoint", QStringLiteral("mnt"), {}, true, stSMB, msCommandline, false, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ShareList().Clear();
    Log.Clear();
    const QString Folder = Home.Path() + u'/' + C.Folder;
    ASSERT_TRUE(QDir().mkpath(Home.Path() + QStringLiteral("/mnt")));
    ASSERT_TRUE(QDir().mkpath(Home.Path() + QStringLiteral("/own")));
    // Must come before the folder is made: mkpath then follows the link, and nas is really created
    // in own.
    if (C.Folder.contains(QStringLiteral("link")))
      ASSERT_TRUE(QFile::link(Home.Path() + QStringLiteral("/own"), Home.Path() + QStringLiteral("/mnt/link")));
    ASSERT_TRUE(QDir().mkpath(Folder));
    for (const QString& F : C.Files) {
      // Opening for writing is enough to create the file; its content does not matter, only its
      // name.
      QFile File(Folder + u'/' + F);
      ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    }
    TNetworkShare S = MakeShare(QStringLiteral("Nas"), C.Type);
    S.MountStyle = C.Style;
    S.UseCustomPath = C.UseCustomPath;
    S.CustomIsMountPoint = C.CustomIsMountPoint;
    S.CustomMountPath = Home.Path() + QStringLiteral("/mnt/");
    // Both flags are set, so the share counts as mounted up to now and the empty report is seen as
    // its unmount.
    S.Mounted = S.WasMounted = true;
    S.MountedPath = Folder;
    Add(S);
    Ports.SelectedIndex = 0;
    Ports.EditorRefreshes.clear();
    Report({});
    EXPECT_EQ(QFileInfo::exists(Folder), !C.Removed);
    const QString Line = QStringLiteral("- Unmounted share(s): \n  - Nas(") + Folder + u')';
    // The clean-up text is part of the same entry as the unmount. As whole entries are compared,
    // the plain line also proves that no clean-up was logged for a folder that stays.
    EXPECT_TRUE(Logged(C.Removed ? Line + QStringLiteral("\nCleanup: removing dir ") + Folder : Line));
    // The unmounted share is the selected one, so the editor must be refreshed to show its new
    // state, and only once.
    EXPECT_EQ(Ports.EditorRefreshes, QList<qint32>{0});
    // Every row needs fresh folders: file.txt from NotEmpty, for example, would keep mnt from
    // being empty in the last row.
    for (const char* Top : {"mnt", "mnt2", "own"})
      QDir(Home.Path() + u'/' + QLatin1String(Top)).removeRecursively();
  }
}

// Without a network the label is shown and the retry timer stopped, as attempts would be wasted.
// Mounted shares are unmounted only if QuickUnMountNetwork is set, and the label goes with the
// first report that has a network again.
TEST_F(vlk_MountControl_Status, ReportWithoutNetwork)
{
  Control.InitialStatusRound = false;
  for (bool Quick : {false, true}) {
    SCOPED_TRACE(Quick ? "quick unmount" : "no quick unmount");
    ShareList().Clear();
    Ports.UnmountThreads.clear();
    TNetworkShare S = MakeShare(QStringLiteral("Nas"));
    S.Mounted = S.WasMounted = true;
    Add(S);
    // Not mounted, so a quick unmount must pass over it: one thread is expected, not two.
    Add(MakeShare(QStringLiteral("Idle")));
    Ports.TimerOn = true;
    Ports.Prefs.QuickUnMountNetwork = Quick;
    Ports.Results.NetworkActive = false;
    Report({Volume(S, QStringLiteral("/mnt/nas"))});
    EXPECT_TRUE(Ports.NetworkLabel);
    EXPECT_FALSE(Ports.TimerOn);
    EXPECT_EQ(Ports.UnmountThreads.size(), Quick ? 1 : 0);
  }
  Ports.Results.NetworkActive = true;
  Report({});
  EXPECT_FALSE(Ports.NetworkLabel);
}

// A new gateway releases paused shares and starts automatic mounting twice: first for shares
// marked for network changes, then, after the closing line, for those that wait for a network to
// appear. Four shares show who takes part in which.
TEST_F(vlk_MountControl_Status, GatewayChange)
{
  Control.InitialStatusRound = false;
  struct Case
  {
    const char* Name;
    QString OldIP, OldMAC, OldLine;
  };
  const Case Cases[] = {
      {"Known", QStringLiteral("192.168.1.1"), QStringLiteral("11:22:33:44:55:66"),
       QStringLiteral("  ** Old: 192.168.1.1 (MAC: 11:22:33:44:55:66)")},
      {"Unknown", QStringLiteral("0.0.0.0"), QStringLiteral("00:00:00:00:00:00"),
       QStringLiteral("  ** Old: Unknown network (Application just started or forced network info reset)")}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ShareList().Clear();
    Log.Clear();
    Ports.MountThreads.clear();
    // Set for each row, because a report records the new gateway and the next row needs a
    // difference again.
    Ports.Results.PreviousGatewayIP = C.OldIP;
    Ports.Results.PreviousGatewayMAC = C.OldMAC;
    TNetworkShare Paused = MakeShare(QStringLiteral("Paused"));
    Paused.AutoMountForceStop = true;
    TNetworkShare Change = MakeShare(QStringLiteral("Change"));
    Change.AutoMountOptions = {amOnNetworkChange};
    // One attempt only, so that the second round finds none left. Change is asked for in both
    // rounds, the second request is denied, and it appears once among the mounted titles.
    Change.MountAttempts = 1;
    TNetworkShare Appear = MakeShare(QStringLiteral("Appear"));
    Appear.AutoMountOptions = {amOnServerAppear};
    Appear.AutoMountGateway = true;
    Appear.AutoMountGatewayMAC = QStringLiteral("aa-bb-cc-00-00-01"); // the new gateway, written differently
    TNetworkShare Elsewhere = MakeShare(QStringLiteral("Elsewhere"));
    Elsewhere.AutoMountOptions = {amOnServerAppear};
    Elsewhere.AutoMountGateway = true;
    // Tied to a gateway that is not the new one, so it must be missing from the requests even
    // though its option is set.
    Elsewhere.AutoMountGatewayMAC = QStringLiteral("11:22:33:44:55:66");
    Add(Paused);
    Add(Change);
    Add(Appear);
    Add(Elsewhere);

    Report({});

    EXPECT_TRUE(LoggedInOrder(
        {QStringLiteral("- Detected Default gateway change (!)"), C.OldLine,
         QStringLiteral("  ** New: 10.0.0.1 (MAC: AA:BB:CC:00:00:01)"),
         QStringLiteral("- Processing AutoMount on Network change"), QStringLiteral("Mount requested for: \"Change\""),
         QStringLiteral("- Auto mounts requested for 1 defined share"),
         QStringLiteral("\n-- STATUS UPDATE - COMPLETED "
                        "------------------------------------------------------"),
         QStringLiteral("- Automount \"Change\" on Network Appear"), QStringLiteral("Mount requested for: \"Change\""),
         QStringLiteral("- Request denied: No mount attempts left"),
         QStringLiteral("- Automount \"Appear\" on Network Appear (GW:aa-bb-cc-00-00-01)")}));
    // The pause is lifted, but the share has no automatic mounting set and so is not requested.
    EXPECT_FALSE(At(0).AutoMountForceStop);
    EXPECT_EQ(MountedTitles(), (QStringList{QStringLiteral("Change"), QStringLiteral("Appear")}));
    EXPECT_EQ(Ports.PreviousGateway, (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("AA:BB:CC:00:00:01")}));
  }
}

TEST_F(vlk_MountControl_Status, ServerAppearMatchesWholeLinesOnly)
{
  Control.InitialStatusRound = false;
  // Equal gateways keep the mounting on network change out of this test.
  Ports.Results.PreviousGatewayMAC = Ports.Results.GatewayMAC;
  Ports.Results.ServersAnswered = true;
  Ports.Results.WatchedServers = QStringLiteral("NAS.local\nnas\n");
  Ports.Results.AnsweringServers = QStringLiteral("nas.local\nbackup.nas.local");
  const struct
  {
    QString URL;
    bool Enabled;
    bool Requested;
  } Cases[] = {{QStringLiteral("NAS.local"), true, true},
               {QStringLiteral("nas"), true, false},
               {QString(), true, false},
               {QStringLiteral("backup.nas.local"), false, false}};
  for (const auto& C : Cases) {
    TNetworkShare S = MakeShare(C.URL.isEmpty() ? QStringLiteral("Empty") : C.URL);
    S.URL = C.URL;
    S.Enabled = C.Enabled;
    S.AutoMountOptions = {amOnServerAppear};
    // The order matters for the final list: NAS.local, nas and the empty URL joined by line feeds
    // give a text that ends in a line feed. The disabled share adds nothing.
    Add(S);
  }
  Report({});
  EXPECT_TRUE(LoggedInOrder({QStringLiteral("- We found one or more servers matching the mount on appear request"),
                             QStringLiteral("Looking for:NAS.local\nnas\n\nFound:\nnas.local\nbackup.nas.local")}));
  EXPECT_EQ(MountedTitles(), QStringList{QStringLiteral("NAS.local")});
  // The watched list is rebuilt at the end: the mounted-to-be share is still not mounted.
  EXPECT_EQ(Ports.WatchedServers, QStringLiteral("NAS.local\nnas\n"));
}

// A status report ends with a retry pass, but only while the timer is on. The same due share is
// left alone by the first report and requested by the second.
TEST_F(vlk_MountControl_Status, RetryPassRunsAtTheEndWhileTheTimerIsOn)
{
  Control.InitialStatusRound = false;
  Ports.Results.PreviousGatewayMAC = Ports.Results.GatewayMAC;
  TNetworkShare S = MakeShare(QStringLiteral("Nas"));
  S.MountAttemptsLeft = 1;
  S.LastMountAttempt = Ago(61000);
  Add(S);
  Report({});
  EXPECT_TRUE(Ports.MountThreads.isEmpty()); // the timer is off

  Ports.TimerOn = true;
  Report({});
  EXPECT_EQ(MountedTitles(), QStringList{QStringLiteral("Nas")});
}

// While a share's mount thread runs, its volume may be visible before the login is settled.
// Counting it would end the request and announce a mount that may fail a moment later, so the
// share waits until its threads have ended.
TEST_F(vlk_MountControl_Status, VolumeSeenDuringItsOwnMountAttemptIsNotCountedAsMounted)
{
  Control.InitialStatusRound = false;
  Ports.Results.PreviousGatewayMAC = Ports.Results.GatewayMAC;
  TNetworkShare S = MakeShare(QStringLiteral("Files"), stSSHFS);
  S.Username = QStringLiteral("anna");
  S.MountAttemptsLeft = 1;
  S.LastMountAttempt = Ago(1000);
  Add(S);
  TNetworkShare Other = MakeShare(QStringLiteral("Other"), stSSHFS);
  Other.Username = QStringLiteral("bob");
  Add(Other);
  const TMountedShares Both = {Volume(At(0), QStringLiteral("/mnt/files")), Volume(At(1), QStringLiteral("/mnt/o"))};

  // The tool shows the volume while its login is still being judged.
  Control.MountThreadStarted(S.ShareGUID);
  Report(Both);
  EXPECT_FALSE(At(0).Mounted);
  EXPECT_TRUE(At(1).Mounted) << "another share's volume counts as usual";
  EXPECT_EQ(At(0).MountAttemptsLeft, 1) << "the request goes on";
  EXPECT_TRUE(Logged(QStringLiteral("- Mount attempt still running: Files (not counted yet)")));
  // The waiting volume is still a known one: it counts as matched in the total, only the share is
  // not marked.
  EXPECT_TRUE(Logged(QStringLiteral("- Matched 2 Network shares. (matched all)")));
  ASSERT_EQ(Ports.Notifications.size(), 1);
  EXPECT_EQ(Ports.Notifications[0].Message, QStringLiteral("Other"));

  // The login failed: the volume is gone, nothing was announced, a retry is still due.
  Control.MountThreadEnded(S.ShareGUID);
  EXPECT_FALSE(Control.MountAttemptRunning(S.ShareGUID));
  // The failed volume is gone and the other one is still there. As Files was never marked, its
  // absence must not be announced as an unmount.
  Report({Both[1]});
  EXPECT_FALSE(At(0).Mounted);
  EXPECT_EQ(At(0).MountAttemptsLeft, 1);
  EXPECT_EQ(Ports.Notifications.size(), 1);

  // Two threads for one share: the share counts once both have ended.
  Control.MountThreadStarted(S.ShareGUID);
  // Running attempts are counted, not just flagged: two starts and one end leave one running, so
  // the volume still waits.
  Control.MountThreadStarted(S.ShareGUID);
  Control.MountThreadEnded(S.ShareGUID);
  Report(Both);
  EXPECT_FALSE(At(0).Mounted);
  Control.MountThreadEnded(S.ShareGUID);
  Report(Both);
  EXPECT_TRUE(At(0).Mounted);
  EXPECT_EQ(At(0).MountAttemptsLeft, -1);
  ASSERT_EQ(Ports.Notifications.size(), 2);
  EXPECT_EQ(Ports.Notifications[1].Title, QStringLiteral("Share Mounted"));

  // A share that is mounted already stays mounted while a new attempt runs.
  Control.MountThreadStarted(S.ShareGUID);
  // The rule holds back new mounts only; dropping a share that was already mounted would announce
  // a false unmount and then a second mount.
  Report(Both);
  EXPECT_TRUE(At(0).Mounted);
  EXPECT_EQ(Ports.Notifications.size(), 2);
}

} // namespace

namespace {

// Two definitions of one folder: the volume of the second one's attempt matches the first
// one too, which has no attempt of its own running.
TEST_F(vlk_MountControl_Status, VolumeOfAnotherDefinitionsAttemptIsNotCountedForTheFirst)
{
  // Server, path and user are the same in both definitions, so the volume fits either. If only the
  // first match were asked about a running attempt, the unsettled volume would be counted for
  // First.
  Control.InitialStatusRound = false;
  Ports.Results.PreviousGatewayMAC = Ports.Results.GatewayMAC;
  TNetworkShare First = MakeShare(QStringLiteral("Work"), stSSHFS);
  First.Username = QStringLiteral("anna");
  Add(First);
  TNetworkShare Again = First;
  Again.MenuTitle = QStringLiteral("Work again");
  // A different identity is what tells the attempts apart, as they are kept by GUID.
  Again.ShareGUID = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
  Add(Again);
  const TMountedShares Seen = {Volume(At(1), QStringLiteral("/mnt/work"))};

  Control.MountThreadStarted(Again.ShareGUID);
  Report(Seen);
  EXPECT_FALSE(At(0).Mounted);
  EXPECT_FALSE(At(1).Mounted);
  // The line names the definition whose attempt is running, not the first one that matches.
  EXPECT_TRUE(Logged(QStringLiteral("- Mount attempt still running: Work again (not counted yet)")));
  EXPECT_TRUE(Ports.Notifications.isEmpty());

  // Once the attempt has ended, the volume is the first definition's, as always.
  Control.MountThreadEnded(Again.ShareGUID);
  Report(Seen);
  // With no attempt in the way the usual rule applies again: the first definition in the list gets
  // the volume and the second stays unmarked.
  EXPECT_TRUE(At(0).Mounted);
  EXPECT_FALSE(At(1).Mounted);
}

} // namespace

namespace {

// The status thread reads the mounts, then pings and asks for the gateway before it
// reports; a login that fails meanwhile reports first. The report's volume was seen before
// the failure and is not counted; a later scan's is.
TEST_F(vlk_MountControl_Status, VolumeOfAScanOlderThanTheAttemptsFailureIsNotCounted)
{
  // The times decide here. The scan starts at T and the attempt fails at T + 700, so the scan is
  // older and its volume is dropped. The next scan starts at T + 10700, after the failure, and
  // what it sees is really mounted.
  Control.InitialStatusRound = false;
  Ports.Results.PreviousGatewayMAC = Ports.Results.GatewayMAC;
  TNetworkShare S = MakeShare(QStringLiteral("Files"), stSSHFS);
  S.Username = QStringLiteral("anna");
  Add(S);
  const TMountedShares Seen = {Volume(At(0), QStringLiteral("/mnt/files"))};

  Control.MountThreadStarted(S.ShareGUID);
  // Taken from the same fake clock the control reads, so both times can be compared.
  Ports.Results.ScanStartedMS = Time.MonotonicMS();
  Time.Advance(700);
  Control.MountThreadEnded(S.ShareGUID, QStringLiteral("Wrong password"));
  Report(Seen);
  EXPECT_FALSE(At(0).Mounted);
  EXPECT_TRUE(Ports.Notifications.isEmpty());
  // The same line as for a running attempt, although the thread has already ended: to this report
  // the attempt was still open when the mounts were read.
  EXPECT_TRUE(Logged(QStringLiteral("- Mount attempt still running: Files (not counted yet)")));

  Time.Advance(10000);
  // The scan time has to be renewed; with the old one the volume would be refused however late the
  // report came.
  Ports.Results.ScanStartedMS = Time.MonotonicMS();
  Report(Seen);
  EXPECT_TRUE(At(0).Mounted);
}

} // namespace
