/*
 * Operates the share editor of a live TVelkaro window through its widgets and compares the records
 * in the global ShareList() with what was entered. The fixture fills the list before it builds the
 * window, and Select then puts a record into the controls; user actions travel back from a control
 * to the selected record. Tests that alter a record directly call Select afterwards, otherwise the
 * controls would still hold the earlier values. The list, the preferences, SSHFSInstalled and
 * UpdatingControls outlive a test, so SetUp and TearDown reset them. Stores and server lookups are
 * counted by their log entries.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "TestEnvironment.h"
#include "app/log/log.h"
#include "app/main/main.h"
#include "core/vlk_ShareEditorRules.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "fakes/FakeAuthorization.h"
#include "fakes/FakeDesktopServices.h"
#include "fakes/RecordingLogSink.h"

// GoogleTest looks for PrintTo in the namespace of the argument's type, so this stands in the
// global one beside QString and not in the anonymous namespace below. It makes a failed comparison
// show the text in quotes.
inline void PrintTo(const QString& S, std::ostream* Out)
{
  *Out << '"' << S.toStdString() << '"';
}

namespace {

// A window over two shares, "NAS" (SMB, on) and "Backup" (SMB, off), with the type box
// filled and the masks set as at start-up, and the real settings file in a private home.
struct main_ShareEditor : ::testing::Test
{
  // Declared first, so it is constructed before the other members and destroyed after them;
  // whatever they read or write in the home folder stays inside the temporary one.
  TemporaryHome Home;
  TLogWindow LogForm; // the administrator's answer is logged there
  RecordingLogSink Log;
  FakeDesktopServices Desktop;
  std::unique_ptr<TVelkaro> W;
  QString ChosenFolder;
  QList<QFileDialog*> Dialogs;

  // The order counts: AddShare copies ShareTemplate, so the template is reset first, and the
  // window is built once both records exist. The log is emptied last, so that a test counts its
  // own entries and not those of the start.
  void SetUp() override
  {
    ShareList().Clear();
    SetPreferenceDefaults();
    SetDefaultShareTemplate();
    // The password eye test starts from readable passwords: its first click has to mask, its
    // second has to ask for the administrator.
    Preferences.AlwaysHidePassword = false;
    SSHFSInstalled = true;
    AddShare("NAS", stSMB, true, "{G-NAS}");
    AddShare("Backup", stSMB, false, "{G-BACKUP}");
    NewWindow();
    Select(0);
    Log.Clear();
  }
  // The window is destroyed while the list is still filled, so no live widget has to react to the
  // clearing. UpdatingControls is a global; a value left above zero would keep the next test from
  // storing anything.
  void TearDown() override
  {
    W.reset();
    ShareList().Clear();
    UpdatingControls = 0;
  }
  void NewWindow()
  {
    W = std::make_unique<TVelkaro>();
    // Rows are added in the order of the enum, starting with stSMB, so that row number and type
    // value agree. ChooseType relies on this when it passes a type as an index.
    for (int i = stSMB; i <= stUndefined; ++i)
      W->cbShareType->addItem(ShareTypeLongNames[i]);
    W->InitShareTypeMasks();
    // Replaces the modal dialog, which would wait for a user, by one that records the dialog and
    // answers at once. The lambda captures the fixture, so the window must not outlive it;
    // TearDown sees to that.
    W->RunFileDialog = [this](QFileDialog* D) {
      Dialogs << D;
      return ChosenFolder;
    };
    W->resize(1280, 800);
    W->show();
  }
  // Starts from the template and overrides five fields. The automatic title is emptied so that the
  // given title stands, and the GUID is fixed so that a test can find the record again after a
  // load.
  static void AddShare(const QString& Title, TNetworkShareType Type, bool Enabled, const QString& GUID)
  {
    TNetworkShare S = ShareTemplate;
    S.MenuTitle = Title;
    S.AutoMenuTitle.Clear();
    S.ShareType = Type;
    S.Enabled = Enabled;
    S.ShareGUID = GUID;
    ShareList().Add(S);
  }
  // Selects a node as a click in the tree does.
  void Select(int Row)
  {
    // Making the row current and running the selection handler are two steps; the second fills the
    // editor from the record. Calling this for the row already selected is therefore the way to
    // refresh the controls after a direct change to the record.
    W->SelectNode(Row);
    W->tvDefinedSharesSelectionChanged();
  }
  // A reference into the live list, usable for reading and for writing. It needs a selected row,
  // and it is looked up anew at each call, so it follows the selection when a node is added.
  TNetworkShare& Shown() { return ShareList().Share(W->SelectedNodeIndex()); }
  void ChooseType(TNetworkShareType Type)
  {
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand once the index is in place.
    W->cbShareType->setCurrentIndex(Type);
    emit W->cbShareType->activated(Type);
  }
  // Sends one key at a time, so the change handlers run for each character. Text goes in at the
  // caret and replaces nothing unless it is selected first. The focus is set so that a later move
  // to another widget really leaves this edit.
  static void Type(QWidget* Edit, const QString& Text)
  {
    Edit->setFocus();
    QTest::keyClicks(Edit, Text);
  }
  // Counts the entries that equal this text exactly, in contrast to LookupsLogged, which searches
  // within entries because a lookup message carries a second line with server and title.
  int StoresLogged() const { return Log.Texts().count(QStringLiteral("Updating Share Details")); }
  int LookupsLogged() const
  {
    return int(Log.Texts().filter(QStringLiteral("- Servername changed or Share Enabled")).size());
  }
};

} // namespace

// Each row pairs an action on the controls with a predicate on the record. The predicate is used
// twice: directly after the action and again after the settings have gone through the file.
TEST_F(main_ShareEditor, EveryKindOfControlStoresAtOnceAndSurvivesASaveAndALoad)
{
  struct Case
  {
    const char* What;
    std::function<void()> Edit;
    std::function<bool(const TNetworkShare&)> Stored;
  };
  // The edits pile up on the one selected share, so the order of rows matters: the login tick
  // comes before the typed user and password, and the command line style before its options. No
  // row may undo an earlier one, since all predicates are checked again at the end.
  const Case Cases[] = {
      {"typed server", [&] { Type(W->edServerAddress, "nas.local"); },
       [](const TNetworkShare& S) { return S.URL == "nas.local"; }},
      {"typed path gets its slash", [&] { Type(W->cbServerPath->lineEdit(), "share"); },
       [](const TNetworkShare& S) { return S.RemotePath == "/share"; }},
      {"domain", [&] { W->edDomain->setText("WORKGROUP"); },
       [](const TNetworkShare& S) { return S.Domain == "WORKGROUP"; }},
      {"login tick", [&] { W->cbUseLogin->click(); }, [](const TNetworkShare& S) { return S.UseLogin; }},
      {"user", [&] { Type(W->edLoginUsername, "ann"); }, [](const TNetworkShare& S) { return S.Username == "ann"; }},
      {"password", [&] { Type(W->edLoginPassword, "pa$$ \"w"); },
       [](const TNetworkShare& S) { return S.Password == "pa$$ \"w"; }},
      {"read only", [&] { W->cbMountReadOnly->click(); }, [](const TNetworkShare& S) { return S.MountReadOnly; }},
      {"mount attempts", [&] { W->seMaxMountAttempts->setValue(7); },
       [](const TNetworkShare& S) { return S.MountAttempts == 7; }},
      {"command line style", [&] { W->rbMountStyle_Commandline->click(); },
       [](const TNetworkShare& S) { return S.MountStyle == msCommandline; }},
      {"options", [&] { W->edOptions->setText("-o soft"); },
       [](const TNetworkShare& S) { return S.CMDOptions == "-o soft"; }},
      {"custom path", [&] { W->edCustomMountPath->setText("/mnt/here"); },
       [](const TNetworkShare& S) { return S.CustomMountPath == "/mnt/here"; }},
      {"no sub-folder", [&] { W->cbCustomDoNotCreateMountSubDir->click(); },
       [](const TNetworkShare& S) { return S.CustomIsMountPoint; }},
      {"on network change", [&] { W->cbAutoMount_AtNetworkChange->click(); },
       [](const TNetworkShare& S) { return S.AutoMountOptions.Contains(amOnNetworkChange); }},
      {"gateway filter",
       [&] {
         // The tick and the six boxes make one setting: six times "A1" has to be stored as one
         // text joined with colons.
         W->cbSpecificMACAddress->click();
         for (QLineEdit* E : {W->edAutoMountMAC1, W->edAutoMountMAC2, W->edAutoMountMAC3, W->edAutoMountMAC4,
                              W->edAutoMountMAC5, W->edAutoMountMAC6})
           E->setText("A1");
       },
       [](const TNetworkShare& S) { return S.AutoMountGateway && S.AutoMountGatewayMAC == "A1:A1:A1:A1:A1:A1"; }},
      {"wake-on-LAN",
       [&] {
         // The six parts differ, so two boxes stored in the wrong order would show: 00, 11, 22 up
         // to 55 must come out as "00:11:22:33:44:55". The four broadcast boxes are joined with
         // dots instead.
         W->cbSendWOLbeforeMount->click();
         const char* Parts[] = {"00", "11", "22", "33", "44", "55"};
         int i = 0;
         for (QLineEdit* E : {W->edWOLMAC1, W->edWOLMAC2, W->edWOLMAC3, W->edWOLMAC4, W->edWOLMAC5, W->edWOLMAC6})
           E->setText(Parts[i++]);
         for (QLineEdit* E : {W->edWOLBroadcastIP1, W->edWOLBroadcastIP2, W->edWOLBroadcastIP3, W->edWOLBroadcastIP4})
           E->setText("127");
         W->seWakeOnLANPort->setValue(4009);
       },
       [](const TNetworkShare& S) {
         return S.WakeOnLAN && S.WOLMac == "00:11:22:33:44:55" && S.WOLBroadcast == "127.127.127.127" &&
                S.WOLPort == 4009;
       }},
      {"delay", [&] { W->cbMountDelayEnabled->click(), W->seMountDelay->setValue(12); },
       [](const TNetworkShare& S) { return S.UseMountDelay && S.MountDelay == 12; }},
      {"script after", [&] { W->cbRunScriptAfterMount->click(), W->edRunScript->setText("touch /tmp/x"); },
       [](const TNetworkShare& S) { return S.UseAutoRunScript && S.AutoRunScript == "touch /tmp/x"; }},
      {"notes", [&] { W->memoNotes->setPlainText("line 1\nline 2"); },
       [](const TNetworkShare& S) { return S.Notes == "line 1\nline 2"; }},
      {"typed title", [&] { W->edMenuTitle->setText("My NAS"); },
       [](const TNetworkShare& S) { return S.MenuTitle == "My NAS"; }},
  };
  for (const Case& C : Cases) {
    // The count has to grow, not to grow by exactly one, since a row may touch several controls or
    // type several characters. This proves that the store was caused by the edit itself and not by
    // a later change of selection.
    const int Before = StoresLogged();
    C.Edit();
    EXPECT_TRUE(C.Stored(Shown())) << C.What;
    EXPECT_GT(StoresLogged(), Before) << C.What;
  }
  // The list is emptied between saving and loading, so whatever the predicates find afterwards can
  // only have come from the file.
  W->SaveSettings();
  ShareList().Clear();
  W->LoadSettings(QString());
  // Looked up by GUID because the title was changed by the last row. A negative index means not
  // found, and the ASSERT stops before it could be used to read the list.
  const qint32 Index = FindShareIndexByGUID("{G-NAS}");
  ASSERT_GE(Index, 0);
  for (const Case& C : Cases)
    EXPECT_TRUE(C.Stored(ShareList().Share(Index))) << C.What << " after the load";
  // The other share was never touched.
  EXPECT_EQ(ShareList().Share(FindShareIndexByGUID("{G-BACKUP}")).URL, QString());
}

// Checks both directions: the values of the first share must not appear in the second, and the
// blank controls of the second must not be written back to the first. The last two checks read the
// records, as the controls alone could hide a wrong store.
TEST_F(main_ShareEditor, SwitchingSharesShowsEachOwnRecord)
{
  W->cbMountReadOnly->click();
  Type(W->edServerAddress, "first");
  Select(1);
  EXPECT_FALSE(W->cbMountReadOnly->isChecked());
  EXPECT_EQ(W->edServerAddress->text(), QString());
  Select(0);
  EXPECT_TRUE(W->cbMountReadOnly->isChecked());
  EXPECT_EQ(W->edServerAddress->text(), "first");
  EXPECT_TRUE(ShareList().Share(0).MountReadOnly);
  EXPECT_FALSE(ShareList().Share(1).MountReadOnly);
}

TEST_F(main_ShareEditor, NothingIsStoredWhileControlsAreBeingFilled)
{
  // Any value above zero has to hold back storing, not just 1, because the guard is a counter that
  // nested fills can raise. It is printed as int, since a quint8 would be written as a character.
  for (quint8 Guard : {1, 2, 3}) {
    UpdatingControls = Guard;
    W->edServerAddress->setText("code");
    W->cbMountReadOnly->setChecked(true);
    W->edMenuTitle->setText("code title");
    // Called directly as well, so the guard is tested inside the method and not just in the signal
    // handlers that lead to it.
    W->ControlsToShare();
    EXPECT_EQ(Shown().URL, QString()) << int(Guard);
    EXPECT_FALSE(Shown().MountReadOnly) << int(Guard);
    EXPECT_EQ(Shown().MenuTitle, "NAS") << int(Guard);
    // The guard is released first, then the untouched record is shown again, so the next round
    // does not start with the texts left in the controls. The zero count after the loop covers
    // these refreshes too.
    UpdatingControls = 0;
    Select(0);
  }
  EXPECT_EQ(StoresLogged(), 0);
}

// Every row starts again from an SMB record with values that no type brings by itself, port 1234
// and "-o old", so a kept value can be told from a new default. For example WebDav with SSL moves
// the port to 443 and leaves the options, while NFS sets port 0, its own options and no login.
TEST_F(main_ShareEditor, TypeChangeBringsTheTypeDefaults)
{
  struct Case
  {
    TNetworkShareType Type;
    bool SSL;
    int Port;
    const char* Options; // nullptr: unchanged
    bool LoginAfter;
    bool WOLAfter;
  };
  const Case Cases[] = {
      {stNFS, false, 0, "-o vers=4", false, false},
      {stWebDav, true, 443, nullptr, true, false},
      {stWebDav, false, 80, nullptr, true, false},
      {stFTP, false, 21, nullptr, true, false},
      {stSSHFS, false, 22, "-o follow_symlinks", true, false},
      {stSSH, false, 22, nullptr, true, false},
      {stWOL, false, 0, nullptr, true, true},
      {stScript, false, 0, nullptr, true, false},
      {stAFP, false, 0, nullptr, true, false},
  };
  for (const Case& C : Cases) {
    TNetworkShare& S = ShareList().Share(0);
    S = ShareList().Share(0);
    S.ShareType = stSMB;
    S.Port = 1234;
    S.CMDOptions = "-o old";
    S.UseLogin = true;
    S.WakeOnLAN = false;
    S.WebDavUseSSL = C.SSL;
    S.UseFallbackServer = true;
    S.FallbackServerGUID = "{G-BACKUP}";
    // Brings the directly written values into the controls. Without it the type change would work
    // on what the previous round left there.
    Select(0);
    ChooseType(C.Type);
    const TNetworkShare& R = ShareList().Share(0);
    const char* Name = qPrintable(ShareTypeShortName(C.Type));
    EXPECT_EQ(R.ShareType, C.Type) << Name;
    EXPECT_EQ(R.Port, C.Port) << Name;
    EXPECT_EQ(W->seServerPort->value(), C.Port) << Name;
    EXPECT_EQ(R.CMDOptions, C.Options ? QString(C.Options) : QString("-o old")) << Name;
    EXPECT_EQ(R.UseLogin, C.LoginAfter) << Name;
    EXPECT_EQ(R.WakeOnLAN, C.WOLAfter) << Name;
    // A fallback is tied to the type it was chosen for, so each type change here drops both the
    // GUID and the tick.
    EXPECT_EQ(R.FallbackServerGUID, QString()) << Name;
    EXPECT_FALSE(R.UseFallbackServer) << Name;
    // The table is also held against the rule function, so the editor and DefaultPortForType
    // cannot drift apart unnoticed.
    EXPECT_EQ(DefaultPortForType(C.Type, C.SSL), C.Port) << Name;
  }
}

TEST_F(main_ShareEditor, WarningPanelPerType)
{
  struct Case
  {
    TNetworkShareType Type;
    bool SSL, Login;
    const char* Password;
    bool Installed;
    bool Visible;
    const char* Begins;
    const char* SeeAlso; // nullptr: the see-also label is hidden
    const char* Link1;
    const char* Link2;
  };
  // Rows without a panel leave out the texts, which are then null and are not read, because the
  // loop goes on to the next row first. The last row must stay last: the checks after the loop use
  // the panel it leaves on screen. It differs from the silent SSHFS row with a login and no
  // password just in Installed, so missing tools alone bring up the panel.
  const Case Cases[] = {
      {stSMB, false, true, "pw", true, false},
      {stAFP, false, true, "pw", true, false},
      {stWOL, false, false, "", true, false},
      {stScript, false, false, "", true, false},
      {stUndefined, false, false, "", true, false},
      {stWebDav, true, true, "pw", true, false},
      {stWebDav, false, true, "pw", true, true, "WebDav can be used without SSL", "See also:", "Wiki WebDAV", ""},
      {stNFS, false, false, "", true, true, "Mac OS X only allows", nullptr, "", ""},
      {stFTP, false, true, "", true, true, "Unfortunately, due to limitations", "Great options:", "Filezilla (free)",
       "Forklift (commercial)"},
      {stSSH, false, true, "", true, false},
      {stSSH, false, true, "pw", true, true, "Using SSH with an automatically entered password",
       "For more in depht info see:", "Quenhart.com: SSH Login without a Password", ""},
      {stSSH, false, false, "", true, true, "When entering no login credentials, SSH will asume", nullptr, "", ""},
      {stSSHFS, false, true, "", true, false},
      {stSSHFS, false, true, "pw", true, true,
       "Using SSHFS (like SSH) with an automatically entered password is not very secure. A better "
       "alternative is setting up SSH authentication",
       "For more in depht info see:", "Quenhart.com: SSH Login without a Password", ""},
      {stSSHFS, false, false, "", true, true, "When entering no login credentials, SSHFS will asume", nullptr, "", ""},
      {stSSHFS, false, true, "", false, true, "Your computer does not seem to have FUSE 3 and SSHFS installed",
       "See also:", "FUSE 3 Project (libfuse)", "SSHFS Project"},
  };
  for (const Case& C : Cases) {
    // Set before Select, because the panel is worked out while the share is being shown.
    SSHFSInstalled = C.Installed;
    TNetworkShare& S = ShareList().Share(0);
    S.ShareType = C.Type;
    S.WebDavUseSSL = C.SSL;
    S.UseLogin = C.Login;
    S.Password = C.Password;
    Select(0);
    const QString Name = ShareTypeShortName(C.Type) + (C.Login ? " login" : "") + " " + C.Password;
    // isHidden asks whether the widget itself was hidden, whereas isVisible would also be false
    // when a parent or its tab page is not on show. ASSERT ends the test here, since the label
    // checks make no sense with the panel in the wrong state.
    ASSERT_EQ(!W->pnShareWarning->isHidden(), C.Visible) << qPrintable(Name);
    if (!C.Visible)
      continue;
    // The explanation begins as given; the SSH texts say SSH once where SSHFS stands.
    EXPECT_TRUE(W->lblWarning_Explain->text().startsWith(C.Begins)) << qPrintable(W->lblWarning_Explain->text());
    EXPECT_EQ(!W->lblWarning_Explain_SeeAlso->isHidden(), C.SeeAlso != nullptr) << qPrintable(Name);
    if (C.SeeAlso)
      EXPECT_EQ(W->lblWarning_Explain_SeeAlso->text(), C.SeeAlso);
    // The text of a hidden link is left over from an earlier row, so a hidden label is read as
    // having no text.
    EXPECT_EQ(W->lblWarning_Explain_URL1->isHidden() ? QString() : W->lblWarning_Explain_URL1->text(), C.Link1);
    EXPECT_EQ(W->lblWarning_Explain_URL2->isHidden() ? QString() : W->lblWarning_Explain_URL2->text(), C.Link2);
  }
  // The missing-tools text names where this system keeps sshfs.
  EXPECT_TRUE(W->lblWarning_Explain->text().contains("the file \"/usr/bin/sshfs\" must exist"));
  // A link opens its address through the desktop.
  QTest::mouseClick(W->lblWarning_Explain_URL2, Qt::LeftButton);
  // The fake records the request in place of starting a browser. Comparing the whole list also
  // shows that none of the rows above opened anything on its own.
  EXPECT_EQ(Desktop.Calls, QStringList{"open https://github.com/libfuse/sshfs"});
  // A menu group never shows the panel.
  W->cbEntryIsSeparator->click();
  EXPECT_TRUE(W->pnShareWarning->isHidden());
  EXPECT_FALSE(W->pnShareDetailsDummy->isHidden());
  EXPECT_TRUE(W->pcShareDetails->isHidden());
}

TEST_F(main_ShareEditor, ShowingAShareKeepsItsPortUntilTheUserTicksSSL)
{
  // The second share has SSL off and the first has it on, so going from one to the other really
  // changes the tick box by code. If that counted as a user's tick, 8443 would turn into the
  // default 443.
  ShareList().Share(1).ShareType = stWebDav;
  ShareList().Share(1).WebDavUseSSL = false;
  ShareList().Share(1).Port = 80;
  TNetworkShare& Dav = ShareList().Share(0);
  Dav.ShareType = stWebDav;
  Dav.WebDavUseSSL = true;
  Dav.Port = 8443;
  Select(1);
  Select(0);
  EXPECT_EQ(W->seServerPort->value(), 8443);
  // Any edit stores the record from the controls, so this also shows that the unusual port
  // survives a store and not just the display.
  Type(W->edServerAddress, "dav.local");
  EXPECT_EQ(ShareList().Share(0).Port, 8443);
  // The user's own untick and tick move the port.
  W->cbUseSSL->click();
  EXPECT_EQ(ShareList().Share(0).Port, 80);
  W->cbUseSSL->click();
  EXPECT_EQ(ShareList().Share(0).Port, 443);
  EXPECT_TRUE(ShareList().Share(0).WebDavUseSSL);
}

TEST_F(main_ShareEditor, EntryTypeRadios)
{
  // An SMB share made a menu group keeps its type in the hidden box, and comes back as SMB.
  W->cbEntryIsSeparator->click();
  EXPECT_EQ(Shown().ShareType, stSeparator);
  EXPECT_TRUE(W->cbSeparatorHasHorizontalLine->isEnabled());
  W->cbEntryIsNetworkshare->click();
  EXPECT_EQ(Shown().ShareType, stSMB);

  // A node made as a menu group becomes an undefined share, never an unknown type.
  W->AddANetworkshare(W->btnAddSeparator);
  EXPECT_EQ(Shown().ShareType, stSeparator);
  EXPECT_TRUE(W->cbEntryIsSeparator->isChecked());
  EXPECT_FALSE(W->pnShareDetailsDummy->isHidden());
  // Its options: the line, and the sub-menu, which needs a title.
  W->edMenuTitle->setText("Servers");
  W->cbSeparatorHasHorizontalLine->setChecked(false);
  W->cbSeparatorIsSubMenu->click();
  EXPECT_FALSE(Shown().SeparatorLine);
  EXPECT_TRUE(Shown().SeparatorIsSubMenu);
  EXPECT_EQ(Shown().MenuTitle, "Servers");
  QTest::mouseClick(W->btnClearMenuTitle, Qt::LeftButton);
  EXPECT_FALSE(W->cbSeparatorIsSubMenu->isEnabled());
  W->cbEntryIsNetworkshare->click();
  // This node had no share type before it was a group, so the box has nothing to go back to,
  // unlike the SMB share above.
  EXPECT_EQ(Shown().ShareType, stUndefined);
  EXPECT_EQ(W->cbShareType->currentText(), "Undefined");
  EXPECT_TRUE(W->pnShareDetailsDummy->isHidden());
  EXPECT_FALSE(W->pcShareDetails->isHidden());
}

TEST_F(main_ShareEditor, AutomaticTitle)
{
  Shown().URL = "nas.local";
  Shown().RemotePath = "/Movies";
  Select(0);
  W->cbEnableAutoMenuTitle->click();
  for (QCheckBox* B :
       {W->cbAutoNameServerName, W->cbAutoNameServerPath, W->cbAutoNameShareType, W->cbAutoNameWakeOnLAN})
    EXPECT_TRUE(B->isChecked() && B->isEnabled());
  // Short type name, path without its leading slash, then the server in brackets: SMB, "/Movies"
  // and "nas.local" give this text. The Wake-on-LAN option is ticked as well but adds nothing for
  // this share.
  EXPECT_EQ(W->edMenuTitle->text(), "SMB Movies (nas.local)");
  EXPECT_EQ(Shown().MenuTitle, "SMB Movies (nas.local)");

  // Typing a title switches the automatic title off.
  W->edMenuTitle->selectAll();
  Type(W->edMenuTitle, "Films");
  EXPECT_FALSE(W->cbEnableAutoMenuTitle->isChecked());
  EXPECT_TRUE(Shown().AutoMenuTitle.IsEmpty());
  EXPECT_EQ(Shown().MenuTitle, "Films");

  // Unticking every option unticks the master box.
  W->cbEnableAutoMenuTitle->click();
  for (QCheckBox* B :
       {W->cbAutoNameServerName, W->cbAutoNameServerPath, W->cbAutoNameShareType, W->cbAutoNameWakeOnLAN})
    B->click();
  EXPECT_FALSE(W->cbEnableAutoMenuTitle->isChecked());
  EXPECT_TRUE(Shown().AutoMenuTitle.IsEmpty());
}

TEST_F(main_ShareEditor, ServerIsLookedUpWhenLeftOrWhenTheShareIsSwitchedOn)
{
  Type(W->edServerAddress, "nas.local");
  EXPECT_EQ(LookupsLogged(), 0);
  // Return finishes the edit just as leaving it does; typing alone has not asked for anything up
  // to here.
  QTest::keyClick(W->edServerAddress, Qt::Key_Return);
  EXPECT_EQ(LookupsLogged(), 1);
  EXPECT_TRUE(Log.Texts().contains("- Servername changed or Share Enabled\n  Network Alias Lookup Requested for: "
                                   "\"nas.local\" (NAS)"));
  // Moving the focus finishes the edit a second time with the same text, so the count must stay at
  // 1.
  W->cbMountReadOnly->setFocus(); // leaving an unchanged server asks nothing
  EXPECT_EQ(LookupsLogged(), 1);

  // A disabled share is not looked up; switching it on is.
  Select(1);
  Type(W->edServerAddress, "backup.local");
  W->cbMountReadOnly->setFocus();
  EXPECT_EQ(LookupsLogged(), 1);
  W->cbEnabled->click();
  EXPECT_EQ(LookupsLogged(), 2);
}

TEST_F(main_ShareEditor, PreferencesPageClearButtonsEmptyTheirEdits)
{
  // The contact can be cleared only while the lock makes it editable, as the edit itself.
  EXPECT_FALSE(W->btnClearAdminContact->isEnabled());
  W->cbPrefs_Admin_LockPreferences->setChecked(true);
  EXPECT_TRUE(W->btnClearAdminContact->isEnabled());
  struct Case
  {
    // The clear buttons are labels, which have no click(), so they are pressed with a mouse event.
    QLabel* Button;
    QLineEdit* Edit;
    std::function<QString()> Stored;
  } Cases[] = {
      {W->btnClearTemplateTitle, W->edPrefs_Template_Title, [] { return ShareTemplate.MenuTitle; }},
      {W->btnClearAdminContact, W->edPrefs_Admin_SystemAdminContact, [] { return Preferences.AdminContactInfo; }},
  };
  // The page has to be on show for its labels to take mouse clicks as they would from a user.
  W->pcShares->setCurrentWidget(W->tsPreferences);
  for (const Case& C : Cases) {
    C.Edit->setText("typed");
    // ASSERT, because finding an empty value after the click would prove nothing if the typed one
    // had not been stored.
    ASSERT_EQ(C.Stored(), "typed") << qPrintable(C.Button->objectName());
    EXPECT_EQ(C.Button->toolTip(), "Clear");
    EXPECT_EQ(C.Button->text(), W->btnClearMenuTitle->text()) << "the same glyph as the editor's";
    QTest::mouseClick(C.Button, Qt::LeftButton);
    EXPECT_EQ(C.Edit->text(), QString()) << qPrintable(C.Button->objectName());
    EXPECT_EQ(C.Stored(), QString()) << qPrintable(C.Button->objectName());
  }
  W->cbPrefs_Admin_LockPreferences->setChecked(false);
  EXPECT_FALSE(W->btnClearAdminContact->isEnabled());
}

TEST_F(main_ShareEditor, ClearButtonsEyeAndFolderPicker)
{
  W->cbUseLogin->click();
  Type(W->edLoginPassword, "secret");
  QTest::mouseClick(W->btnClearPassword, Qt::LeftButton);
  EXPECT_EQ(W->edLoginPassword->text(), QString());
  EXPECT_EQ(Shown().Password, QString());

  // The eye masks at once; revealing needs the administrator. Masked goes with the hidden
  // glyph, here, when a record is shown and on the preferences page.
  FakeAuthorization Admin;
  // Used up in order: the first request is refused and the second granted. Masking must not
  // consume one, which the count of 0 below confirms.
  Admin.Answers = {false, true};
  // From here on this local hides the fixture's Shown(), so the record is reached through
  // ShareList().Share(0) further down. Both glyphs are read from the label and compared with each
  // other, not with fixed characters.
  const QString Shown = W->lblShowHidePassword->text();
  QTest::mouseClick(W->lblShowHidePassword, Qt::LeftButton);
  EXPECT_TRUE(Preferences.AlwaysHidePassword);
  EXPECT_EQ(W->edLoginPassword->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(W->cbPrefs_HidePasswords->isChecked());
  EXPECT_EQ(Admin.Requests, 0);
  const QString Hidden = W->lblShowHidePassword->text();
  EXPECT_NE(Hidden, Shown);
  Select(0);
  EXPECT_EQ(W->lblShowHidePassword->text(), Hidden);
  QTest::mouseClick(W->lblShowHidePassword, Qt::LeftButton); // refused
  EXPECT_EQ(Admin.Requests, 1);
  EXPECT_TRUE(Preferences.AlwaysHidePassword);
  EXPECT_EQ(W->edLoginPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(W->lblShowHidePassword->text(), Hidden);
  QTest::mouseClick(W->lblShowHidePassword, Qt::LeftButton); // granted
  EXPECT_EQ(Admin.Requests, 2);
  EXPECT_FALSE(Preferences.AlwaysHidePassword);
  EXPECT_FALSE(W->cbPrefs_HidePasswords->isChecked());
  EXPECT_EQ(W->edLoginPassword->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(W->lblShowHidePassword->text(), Shown);
  Select(0);
  EXPECT_EQ(W->lblShowHidePassword->text(), Shown);

  const QString Folder = Home.Path() + "/mounts";
  // The folder must exist, as the second dialog is expected to open in it.
  QDir().mkpath(Folder);
  ChosenFolder = Folder;
  W->rbCustomMount->click();
  W->btnSelectCustomMountDir->click();
  // Checked with ASSERT so that the index access below cannot run on an empty list. With no custom
  // path stored yet, the first dialog starts in the home folder.
  ASSERT_EQ(Dialogs.size(), 1);
  EXPECT_EQ(Dialogs[0]->windowTitle(), "Select Custom Mount Path");
  EXPECT_EQ(Dialogs[0]->directory().absolutePath(), QDir::homePath());
  EXPECT_EQ(W->edCustomMountPath->text(), Folder);
  EXPECT_EQ(ShareList().Share(0).CustomMountPath, Folder);
  W->btnSelectCustomMountDir->click(); // starts where the share mounts now
  EXPECT_EQ(Dialogs[1]->directory().absolutePath(), Folder);
}

TEST_F(main_ShareEditor, CaptionsFollowTheType)
{
  struct Case
  {
    TNetworkShareType Type;
    const char* Test;
    bool UnmountShown;
    const char* Delay;
    const char* After;
    const char* Before;
  };
  // The SSHFS case comes last because the check after the loop expects that type in the record
  // before it is turned into a script.
  for (const Case& C :
       {Case{stWOL, "Test WOL", false, "Script Delay", "Script after WOL", "Script before WOL"},
        Case{stScript, "Test Script", false, "Script Delay", "Script to execute", "Run script before mount:"},
        Case{stSSHFS, "Test Mount", true, "Mount Delay", "Run script after mount:", "Run script before mount:"}}) {
    Shown().ShareType = C.Type;
    Select(0);
    EXPECT_EQ(W->btnMountTest->text(), C.Test);
    EXPECT_EQ(!W->btnTestUnMount->isHidden(), C.UnmountShown);
    EXPECT_EQ(W->cbMountDelayEnabled->text(), C.Delay);
    EXPECT_EQ(W->cbRunScriptAfterMount->text(), C.After);
    EXPECT_EQ(W->cbRunScriptBeforeMount->text(), C.Before);
  }
  // A script always runs its script, and never one before.
  EXPECT_EQ(ShareList().Share(0).ShareType, stSSHFS);
  Shown().ShareType = stScript;
  // The record says yes, yet the box has to appear unticked: for a script the type wins over the
  // stored flag.
  Shown().UseScriptBefore = true;
  Select(0);
  EXPECT_TRUE(W->cbRunScriptAfterMount->isChecked());
  EXPECT_FALSE(W->cbRunScriptBeforeMount->isChecked());
}

TEST_F(main_ShareEditor, TypeWithoutAStyleChoiceIsShownAsItMounts)
{
  // A hand-written SSHFS record with the system style still offers its options.
  Shown().ShareType = stSSHFS;
  Shown().MountStyle = msSystemDefault;
  Select(0);
  EXPECT_TRUE(W->rbMountStyle_Commandline->isChecked());
  EXPECT_TRUE(W->edOptions->isEnabled());
  W->edOptions->setText("-o reconnect");
  // The editor shows the command line style although the record holds the system default. The
  // first edit stores what is shown, so the record is brought into line along with the new
  // options.
  EXPECT_EQ(Shown().MountStyle, msCommandline);
  EXPECT_EQ(Shown().CMDOptions, "-o reconnect");
}

TEST_F(main_ShareEditor, ShowingTheSameShareAgainKeepsTheCaret)
{
  // A status report shows the selected share again while the user may be typing.
  Type(W->edServerAddress, "nas.local");
  // setText puts the caret at the end, here 9, so a caret still at 3 shows that the unchanged text
  // was not written again.
  W->edServerAddress->setCursorPosition(3);
  W->ShareToControls();
  EXPECT_EQ(W->edServerAddress->cursorPosition(), 3);
  EXPECT_EQ(W->edServerAddress->text(), "nas.local");
}

TEST_F(main_ShareEditor, WakeOnLANTypeWithAServerDetectsItsAddressAndDefaults)
{
  // The editor presses these buttons itself when the type changes, so counting their clicked
  // signals shows whether detection was started, whatever its result.
  QSignalSpy Detect(W->btnDetectMAC, &QPushButton::clicked);
  QSignalSpy Broadcast(W->btnDefaultBroadcastIP, &QPushButton::clicked);
  ChooseType(stWOL);
  EXPECT_EQ(Detect.count(), 0); // nothing to detect without a server
  EXPECT_TRUE(Shown().WakeOnLAN);

  Select(1);
  Type(W->edServerAddress, "127.0.0.1");
  ChooseType(stWOL);
  EXPECT_EQ(Detect.count(), 1);
  EXPECT_EQ(Broadcast.count(), 1);
  EXPECT_TRUE(Shown().WakeOnLAN);
  EXPECT_EQ(Shown().WOLPort, 9);
  // A Wake-on-LAN entry has a port of its own in WOLPort; the server port drops to 0 as in the
  // table of type defaults.
  EXPECT_EQ(Shown().Port, 0);
}
