/*
 * Drives the log window through its buttons and menu actions and checks the log lines, preferences
 * and fake services that result. The fixture rebuilds the global preferences and share list for
 * its tests and owns both the log window and the main window, since several log menu items act on
 * the latter. Most menu tests capture what one action logs, blank the entry times and compare that
 * with an expected entry. Processes, sounds, save dialogs and authorization are replaced by fakes
 * or hooks where a test needs them. The placement test needs no window: it passes rectangles to a
 * function and compares the returned point.
 */
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "TestEnvironment.h"
#include "app/log/log.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_networkshares.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeAuthorization.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/FakeSoundPlayer.h"
#include "platform/PlatformPaths.h"

inline void PrintTo(const QString& S, std::ostream* Out)
{
  *Out << '"' << S.toStdString() << '"';
}

namespace {

// Derives the address and credentials from the title, so a dump shows which share it came from:
// "NAS" gives "nas.local", "user-NAS" and "secret-NAS". The GUID is made anew for each record.
TNetworkShare Record(const QString& Title, TNetworkShareType Type, bool Enabled, bool Mounted)
{
  TNetworkShare S;
  S.MenuTitle = Title;
  S.ShareType = Type;
  S.Enabled = Enabled;
  S.Mounted = Mounted;
  S.URL = Title.toLower() + QStringLiteral(".local");
  S.Username = QStringLiteral("user-") + Title;
  S.Password = QStringLiteral("secret-") + Title;
  NewShareGUID(S.ShareGUID);
  return S;
}

// The log window with the main window beside it, over three shares: NAS (on, mounted),
// Box (on) and Old (off).
struct log_LogWindow : ::testing::Test
{
  // Declared first, so it is destroyed last, after the members below it.
  TemporaryHome Home;
  FakeSoundPlayer Sounds;
  std::unique_ptr<TLogWindow> Log;
  std::unique_ptr<TVelkaro> W;

  void SetUp() override
  {
    // Preferences, share list and template are globals that outlive a test, so they are put into a
    // known state before the windows are built.
    SetPreferenceDefaults();
    ShareList().Clear();
    SetDefaultShareTemplate();
    ShareList().Add(Record("NAS", stSMB, true, true));
    ShareList().Add(Record("Box", stSSHFS, true, false));
    ShareList().Add(Record("Old", stNFS, false, false));
    Log = std::make_unique<TLogWindow>();
    W = std::make_unique<TVelkaro>();
    // Drops whatever building the two windows has logged, so tests start from an empty log.
    Log->btnClearLogClick();
  }
  void TearDown() override
  {
    // Takes the windows down in the reverse order of SetUp, and empties the global list only once
    // neither window exists.
    W.reset();
    Log.reset();
    ShareList().Clear();
  }
  // What one run of Action adds to the log.
  QStringList Logged(const std::function<void()>& Action)
  {
    // Clearing first means the result holds only lines from Action, but earlier entries are lost.
    // Action must log before it returns; anything logged later is missed.
    Log->btnClearLogClick();
    Action();
    return Log->Lines();
  }
  // Builds the expected lines with the window's own formatter and a fixed time, so the tests
  // compare the text of an entry and do not repeat its layout.
  static QStringList Entry(const QString& Text)
  {
    return TLogWindow::FormatEntry(QStringLiteral("00:00:00"), Text, true).split(u'\n');
  }
  // The log's lines with the time of each entry blanked, for comparing texts.
  static QStringList WithoutTimes(QStringList Lines)
  {
    // Turns "12:34:56 text" into "00:00:00 text". The length test comes first and keeps the index
    // reads within the line. Only the colons are checked, so a dump line of the same shape is
    // changed too; expected lines therefore go through this function as well. The list is a copy,
    // so the caller's lines stay as they were.
    for (QString& L : Lines)
      if (L.size() > 8 && L[2] == u':' && L[5] == u':')
        L.replace(0, 8, QStringLiteral("00:00:00"));
    return Lines;
  }
};

} // namespace

TEST_F(log_LogWindow, SearchStepsThroughHitsAndBeepsAtTheEnd)
{
  Log->show();
  // The ü and the │ before "share" take 2 and 3 bytes in UTF-8 but one character each, so a byte
  // position used unconverted as a cursor position would land 3 places too far.
  Log->AddToLog(QStringLiteral("mount of Müller │ share"), false);
  Log->AddToLog(QStringLiteral("second share"), false);
  const auto Selected = [&] { return Log->LogText->textCursor().selectedText(); };

  Log->edSearch->setText(QStringLiteral("share"));
  Log->btnSearchClick();
  EXPECT_EQ(Selected(), "share");
  const int First = Log->LogText->textCursor().selectionStart();
  EXPECT_EQ(Log->Text().mid(First, 5), "share"); // the place counts characters, not bytes
  Log->btnSearchClick();
  EXPECT_EQ(Selected(), "share");
  // "share" occurs once in each of the two entries, so the second search must move on and the
  // third has nothing left to find.
  EXPECT_GT(Log->LogText->textCursor().selectionStart(), First);
  EXPECT_TRUE(Sounds.Played.isEmpty());
  // Past the last hit: a beep, the selection stays, and the next search starts at the top.
  Log->btnSearchClick();
  EXPECT_EQ(Sounds.Played, QStringList{"alert"});
  EXPECT_EQ(Selected(), "share");
  Log->btnSearchClick();
  EXPECT_EQ(Log->LogText->textCursor().selectionStart(), First);

  // A new text starts at the top again, even after a hit.
  Log->edSearch->setText(QStringLiteral("second"));
  Log->btnSearchClick();
  EXPECT_EQ(Selected(), "second");
  // "mount" stands before the current hit on "second", so it can be found without a beep only if
  // the changed text restarts the search.
  Log->edSearch->setText(QStringLiteral("mount"));
  Log->btnSearchClick();
  EXPECT_EQ(Selected(), "mount");

  // A text the log holds once: found, beep, found again.
  Sounds.Played.clear();
  Log->edSearch->setText(QStringLiteral("Müller"));
  Log->btnSearchClick();
  Log->btnSearchClick();
  EXPECT_EQ(Sounds.Played.size(), 1);
  Log->btnSearchClick();
  EXPECT_EQ(Selected(), "Müller");
  EXPECT_EQ(Sounds.Played.size(), 1);

  // The byte positions of the log's UTF-8 text.
  const QByteArray Bytes = Log->Text().toUtf8();
  // Results are one-based byte positions, hence the + 1 on indexOf, and 0 means not found. A start
  // position beyond the end of the text also gives 0.
  EXPECT_EQ(Log->FindInLog(QStringLiteral("share"), 1), Bytes.indexOf("share") + 1);
  EXPECT_EQ(Log->FindInLog(QStringLiteral("absent"), 1), 0);
  EXPECT_EQ(Log->FindInLog(QStringLiteral("share"), int(Bytes.size()) + 5), 0);
}

TEST_F(log_LogWindow, CopyClearAndSave)
{
  Log->show();
  Log->AddToLog(QStringLiteral("first\rline"), false);
  Log->AddToLog(QStringLiteral("second"), true);
  QClipboard* Clip = QGuiApplication::clipboard();

  // Calls the popup handler directly: it refreshes the enabled state of the copy item from the
  // current selection, which is still empty here.
  Log->PopupMenu_LogPopup();
  EXPECT_FALSE(Log->MenuItem_CopySelected->isEnabled());
  Log->MenuItem_CopyAllClick();
  EXPECT_EQ(Clip->text(), Log->Text());
  EXPECT_TRUE(Clip->text().contains(u'\r'));

  Log->edSearch->setText(QStringLiteral("first"));
  Log->btnSearchClick();
  QTextCursor C = Log->LogText->textCursor();
  // Collapses the hit to its start, then extends it by 10 characters: 5 for "first", 1 for the
  // carriage return and 4 for "line". This relies on the memo showing the carriage return as a
  // single character.
  C.setPosition(C.selectionStart());
  C.setPosition(C.position() + 10, QTextCursor::KeepAnchor);
  Log->LogText->setTextCursor(C);
  Log->PopupMenu_LogPopup();
  EXPECT_TRUE(Log->MenuItem_CopySelected->isEnabled());
  Log->MenuItem_CopySelectedClick();
  EXPECT_EQ(Clip->text(), "first\rline"); // the log's carriage return, not the memo's symbol

  // Saving writes the log's lines; cancelling writes nothing; a failed write is reported.
  const QString File = Home.Path() + "/saved log.txt";
  QString Error;
  // The two hooks stand in for the error message and the file dialog, so the test never waits for
  // a user. The string returned by RunSaveDialog is the chosen path, and an empty one means the
  // dialog was cancelled.
  Log->ShowSaveError = [&](const QString& M) { Error = M; };
  Log->RunSaveDialog = [&](QFileDialog*) { return File; };
  Log->MenuItem_SaveLogClick();
  QFile F(File);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  // Lines are joined with line feeds, and the last line gets one too.
  EXPECT_EQ(QString::fromUtf8(F.readAll()), Log->Lines().join(u'\n') + u'\n');
  EXPECT_TRUE(Error.isEmpty());
  EXPECT_EQ(Log->SaveLogDialog->windowTitle(), "Save Log text file as");
  // The folder is never created, so the file cannot be opened for writing and the error hook must
  // run.
  Log->RunSaveDialog = [&](QFileDialog*) { return Home.Path() + "/no such folder/log.txt"; };
  Log->MenuItem_SaveLogClick();
  EXPECT_FALSE(Error.isEmpty());
  Log->RunSaveDialog = [&](QFileDialog*) { return QString(); };
  // The failed save has filled Error, so it is emptied before checking that cancelling reports
  // nothing.
  Error.clear();
  Log->MenuItem_SaveLogClick();
  EXPECT_TRUE(Error.isEmpty());

  Log->btnClearLogClick();
  EXPECT_TRUE(Log->Lines().isEmpty());
  EXPECT_TRUE(Log->LogText->toPlainText().isEmpty());
}

TEST_F(log_LogWindow, LineLimitControlsStoreTheLimit)
{
  // Starts from 0 with the box unticked, so the 1000 seen after ticking must have been put there
  // by the tick. Unticked is stored as a limit of 0.
  Log->seLogLen_lines->setValue(0);
  Log->cbLogLen_lines->setChecked(false);
  EXPECT_EQ(Preferences.MaxLinesLog, 0);
  EXPECT_FALSE(Log->seLogLen_lines->isEnabled());
  Log->cbLogLen_lines->setChecked(true);
  EXPECT_EQ(Log->seLogLen_lines->value(), 1000);
  EXPECT_EQ(Preferences.MaxLinesLog, 1000);
  EXPECT_TRUE(Log->seLogLen_lines->isEnabled());
  // A changed limit is kept at once, and applied to the next entry.
  Log->seLogLen_lines->setValue(3);
  EXPECT_EQ(Preferences.MaxLinesLog, 3);
  // The text alone has four lines, one more than the limit of 3, so a single entry is enough to
  // force trimming.
  Log->AddToLog(QStringLiteral("a\nb\nc\nd"), false);
  EXPECT_EQ(Log->Lines().size(), 3);
  // While the preferences fill the controls, the controls do not write back.
  LoadingSettings = true;
  Log->seLogLen_lines->setValue(500);
  Log->cbLogLen_lines->setChecked(false);
  LoadingSettings = false;
  EXPECT_EQ(Preferences.MaxLinesLog, 3);
}

TEST_F(log_LogWindow, ToolsItemsLogTheDumps)
{
  // Expected texts come from calling the dump functions directly, so the test checks which dump an
  // item logs and with which options, not the wording of the dump.
  const auto Dump = [](const QString& T) { return WithoutTimes(Entry(T)); };
  QString T;
  PreferencesAsText(T);
  EXPECT_EQ(WithoutTimes(Logged([&] { Log->MenuItem_ListPreferences->trigger(); })), Dump(T));

  // Without a selected share nothing is logged; with one, its dump.
  W->SelectNode(-1);
  EXPECT_TRUE(Logged([&] { Log->MenuItem_ListSelected->trigger(); }).isEmpty());
  // Index 1 is "Box", following the order in which SetUp adds the shares.
  W->SelectNode(1);
  ShareAsText(T, true, ShareList().Share(1));
  // setChecked changes the tick without triggering the action, so no administrator rights are
  // asked for. The true passed to ShareAsText above has to match this tick.
  Log->MenuItem_RevealUsernamePassword->setChecked(true);
  EXPECT_EQ(WithoutTimes(Logged([&] { Log->MenuItem_ListSelected->trigger(); })), Dump(T));

  struct Case
  {
    QAction* Item;
    bool Reveal, EnabledOnly, MountedOnly;
  };
  // Each case must pass the same flags to ListSharesAsText as its menu item does. The fixture's
  // shares differ in Enabled and Mounted, so the filters have something to tell apart.
  const Case Cases[] = {
      {Log->MenuItem_ListMountedShares, false, true, true},
      {Log->MenuItem_ListEnabledShares, true, true, false},
      {Log->MenuItem_ListAllShares, false, false, false},
  };
  for (const Case& C : Cases) {
    Log->MenuItem_RevealUsernamePassword->setChecked(C.Reveal);
    ListSharesAsText(T, C.Reveal, C.EnabledOnly, C.MountedOnly);
    EXPECT_EQ(WithoutTimes(Logged([&] { C.Item->trigger(); })), Dump(T)) << qPrintable(C.Item->text());
  }
  // The template's dump never shows credentials.
  ShareTemplate.Username = QStringLiteral("template-user");
  // The tick is on while the expected dump is built with false, so the item has to ignore the
  // tick.
  Log->MenuItem_RevealUsernamePassword->setChecked(true);
  ShareAsText(T, false, ShareTemplate);
  EXPECT_EQ(WithoutTimes(Logged([&] { Log->MenuItem_ListShareDefaults->trigger(); })), Dump(T));
  EXPECT_FALSE(Log->Text().contains("template-user"));
}

TEST_F(log_LogWindow, TerminalToolsRunTheirCommandsAndLogTheOutput)
{
  FakeProcessRunner Runner;
  // Commands containing "findmnt" get the table, and the others get the default listing. The
  // commands themselves are not run.
  Runner.WhenContains(QStringLiteral("findmnt"), QStringLiteral("TARGET SOURCE\n/mnt //nas/share\n"));
  Runner.SetDefault(QStringLiteral("listing\n"), 0);
  struct Case
  {
    QAction* Item;
    QString Command;
    QString Caption;
  };
  // The folder depends on the platform, so the expected commands and captions are built from it.
  // The command quotes the path, which keeps a path with spaces in one piece for the shell; the
  // caption leaves these quotes out.
  const QString Volumes = PlatformPaths::VolumesFolder();
  const Case Cases[] = {
      {Log->MenuItem_TermMount, "mount", "Show \"mount\" output"},
      {Log->MenuItem_TermMountFiltered, "findmnt -t cifs,smb3,nfs,nfs4,fuse.sshfs,davfs,fuse.davfs,fuse.curlftpfs",
       "Show \"findmnt -t cifs,smb3,nfs,nfs4,fuse.sshfs,davfs,fuse.davfs,fuse.curlftpfs\" output (network mounts "
       "only)"},
      {Log->MenuItem_TermLS1, "ls -1 \"" + Volumes + "\"", "Show \"ls -1 " + Volumes + "\" output"},
      {Log->MenuItem_TermLSAL, "ls -al \"" + Volumes + "\"", "Show \"ls -al " + Volumes + "\" output"},
  };
  for (const Case& C : Cases) {
    // Forgets the previous case's call, so the count of 1 below belongs to this item. That count
    // is an ASSERT because the next lines read the first call.
    Runner.ClearCalls();
    EXPECT_EQ(C.Item->text(), C.Caption);
    const QStringList Lines = Logged([&] { C.Item->trigger(); });
    ASSERT_EQ(Runner.Calls().size(), 1);
    EXPECT_EQ(Runner.Calls()[0].Program, "sh");
    // The whole command line is one argument after -c, which leaves splitting and quoting to the
    // shell.
    EXPECT_EQ(Runner.Calls()[0].Arguments, (QStringList{"-c", C.Command}));
    const QString Out = C.Command.startsWith("findmnt") ? "TARGET SOURCE\n/mnt //nas/share\n" : "listing\n";
    EXPECT_EQ(WithoutTimes(Lines), WithoutTimes(Entry("TERMINAL:\n\n" + Out)));
  }
  // A failing command logs what it printed; an unknown sender runs nothing.
  Runner.SetDefault(QString(), 2);
  EXPECT_EQ(WithoutTimes(Logged([&] { Log->MenuItem_TermMount->trigger(); })), WithoutTimes(Entry("TERMINAL:\n\n")));
  Runner.ClearCalls();
  // The handler picks its command from the action passed in, and the save item has none.
  EXPECT_TRUE(Logged([&] { Log->MenuItem_TerminalCommand(Log->MenuItem_SaveLog); }).isEmpty());
  EXPECT_TRUE(Runner.Calls().isEmpty());
}

TEST_F(log_LogWindow, ToolsItemsSteerTheMainWindow)
{
  TStatusThread Status(true);
  W->SetStatusThread(&Status);
  Log->MenuItem_RawStatusDumps->trigger();
  EXPECT_TRUE(Log->MenuItem_RawStatusDumps->isChecked());
  EXPECT_TRUE(Status.RawDumps);
  Log->MenuItem_RawStatusDumps->trigger();
  EXPECT_FALSE(Status.RawDumps);

  // Cleared first, so a true afterwards can only come from the menu item.
  Status.ForcedUpdate = false;
  Log->MenuItem_ForceStatusUpdate->trigger();
  EXPECT_TRUE(Status.ForcedUpdate);
  // Status is local and dies at the end of this test, while the main window lives until TearDown,
  // so the pointer has to be withdrawn here.
  W->SetStatusThread(nullptr);

  // The alias search asks for every share, as the main window's own request does.
  const QStringList Direct = WithoutTimes(Logged([&] { W->RequestAliasLookup(-1); }));
  EXPECT_EQ(WithoutTimes(Logged([&] { Log->MenuItem_ForceAliasSearch->trigger(); })), Direct);

  // The tick is the inverse of the preference: ticked stores AutoCloseLogWindow as false.
  // trigger() flips the tick, so it has to start from a known state.
  Log->MenuItem_LeaveLogOpen->setChecked(false);
  Log->MenuItem_LeaveLogOpen->trigger();
  EXPECT_TRUE(Log->MenuItem_LeaveLogOpen->isChecked());
  EXPECT_FALSE(Preferences.AutoCloseLogWindow);
  Log->MenuItem_LeaveLogOpen->trigger();
  EXPECT_TRUE(Preferences.AutoCloseLogWindow);

  // Saving writes the settings file; loading reads it back.
  const QList<TNetworkShare> Shares = ShareList().Shares();
  W->SetUpSettingsFile();
  ShareList().Clear();
  for (const TNetworkShare& S : Shares)
    ShareList().Add(S);
  const QString Ini = Preferences.LocalINIFile;
  // Must stay an ASSERT ahead of the remove below: it stops the test from deleting a settings file
  // outside the temporary home.
  ASSERT_TRUE(Ini.startsWith(Home.Path()));
  QFile::remove(Ini);
  Log->MenuItem_SavePreferences->trigger();
  EXPECT_TRUE(QFile::exists(Ini));
  // With the list emptied, the count of 3 can only come from loading the file.
  ShareList().Clear();
  Log->MenuItem_LoadPreferences->trigger();
  EXPECT_EQ(ShareList().Count(), 3);
}

TEST_F(log_LogWindow, RevealIsAskedForAndResetOnShow)
{
  // Unticking never asks.
  Log->MenuItem_RevealUsernamePassword->setChecked(true);
  QStringList Lines = Logged([&] { Log->MenuItem_RevealUsernamePassword->trigger(); });
  EXPECT_FALSE(Log->MenuItem_RevealUsernamePassword->isChecked());
  EXPECT_TRUE(Lines.last().endsWith("Password visibility Log Window: HIDDEN"));
  EXPECT_FALSE(Lines.join(u'\n').contains("Administrator Authentication"));

  // Ticking asks for administrator rights each time; only a grant ticks it.
  FakeAuthorization Admin;
  // One answer is used per request: first a refusal, then a grant. A checkable action flips its
  // tick before its handler runs, so after the refusal the handler has to take the tick back.
  Admin.Answers = {false, true};
  Lines = Logged([&] { Log->MenuItem_RevealUsernamePassword->trigger(); });
  EXPECT_FALSE(Log->MenuItem_RevealUsernamePassword->isChecked());
  EXPECT_TRUE(Lines.last().endsWith("Password visibility Log Window: HIDDEN"));
  Lines = Logged([&] { Log->MenuItem_RevealUsernamePassword->trigger(); });
  EXPECT_TRUE(Log->MenuItem_RevealUsernamePassword->isChecked());
  EXPECT_TRUE(Lines.last().endsWith("Password visibility Log Window: VISIBLE"));
  EXPECT_EQ(Admin.Requests, 2);

  Preferences.AlwaysHidePassword = false;
  Log->show();
  EXPECT_TRUE(Log->MenuItem_RevealUsernamePassword->isChecked());
  // Showing a window that is already visible raises no new show event, so it is hidden before the
  // preference is tried the other way.
  Log->hide();
  Preferences.AlwaysHidePassword = true;
  Log->show();
  EXPECT_FALSE(Log->MenuItem_RevealUsernamePassword->isChecked());
}

TEST_F(log_LogWindow, ClosingOnlyHides)
{
  Log->show();
  Log->close();
  EXPECT_FALSE(Log->isVisible());
  // Closing must not destroy the window: the fixture still owns it and it is shown again below.
  EXPECT_NE(LogWindow, nullptr);
  Log->show();
  Log->btnCloseLogClick();
  EXPECT_FALSE(Log->isVisible());
}

TEST(log_LogWindowPlacement, FirstSideWithRoomWins)
{
  const QRect Area(0, 0, 1280, 800);
  const QSize L(840, 490);
  struct Case
  {
    const char* Name;
    QRect Main;
    QPoint Expected;
  };
  // Sides are tried in the order below, right, left, above. Below leaves a gap of 24: 20 + 200 +
  // 24 gives y = 244. In the second case 290 + 24 + 490 is 804, over the height of 800, though it
  // would fit without the gap. The other sides have no gap: right starts at 10 + 400 = 410, left
  // at 860 - 840 = 20, above at 500 - 490 = 10. If no side has room, the window's own corner (7,
  // 9) is returned.
  const Case Cases[] = {
      {"below, with the gap", QRect(10, 20, 400, 200), QPoint(10, 244)},
      {"the gap does not fit below: right", QRect(10, 290, 400, 0), QPoint(410, 290)},
      {"right", QRect(10, 300, 400, 300), QPoint(410, 300)},
      {"left", QRect(860, 300, 400, 300), QPoint(20, 300)},
      {"above", QRect(200, 500, 1000, 300), QPoint(200, 10)},
      {"nowhere: stays", QRect(100, 100, 1100, 600), QPoint(7, 9)},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(LogWindowPlacement(C.Main, QRect(QPoint(7, 9), L), Area), C.Expected) << C.Name;
  // The work area need not start at the screen's corner.
  EXPECT_EQ(LogWindowPlacement(QRect(0, 30, 400, 100), QRect(QPoint(0, 0), L), QRect(0, 30, 1280, 770)),
            QPoint(0, 154));
}

TEST_F(log_LogWindow, ShownBesideOrCentred)
{
  // With the main window hidden there is nothing to stand beside, so the log is centred. The
  // tolerance of one pixel allows for halves being rounded.
  W->hide();
  Log->show();
  const QRect Area = Log->screen()->availableGeometry();
  EXPECT_LE(qAbs(Log->frameGeometry().center().x() - Area.center().x()), 1);
  EXPECT_LE(qAbs(Log->frameGeometry().center().y() - Area.center().y()), 1);
}

TEST_F(log_LogWindow, StoredLimitIsAppliedOnLoad)
{
  W->SetUpSettingsFile();
  Log->cbLogLen_lines->setChecked(true);
  Log->seLogLen_lines->setValue(250);
  W->SaveSettings();
  // Moves the controls away from the saved state, and unticking stores 0, so the 250 checked below
  // has to come from the file. It must reach both controls, the preference and the limit the
  // window itself uses.
  Log->seLogLen_lines->setValue(900);
  Log->cbLogLen_lines->setChecked(false);
  EXPECT_EQ(Preferences.MaxLinesLog, 0);
  W->LoadSettings(QString());
  EXPECT_TRUE(Log->cbLogLen_lines->isChecked());
  EXPECT_EQ(Log->seLogLen_lines->value(), 250);
  EXPECT_EQ(Preferences.MaxLinesLog, 250);
  EXPECT_EQ(Log->LineLimit(), 250);
}
