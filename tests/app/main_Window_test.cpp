// The main window's behaviour: show, hide, close and quit, the pages and their captions,
// the log window's buttons and labels, placement on the screen, and the light or dark
// appearance (also from a desktop portal on a private session bus).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "app/log/log.h"
#include "app/main/ShareTreeView.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "fakes/FakeAppearance.h"
#include "fakes/FakeAuthorization.h"
#include "fakes/RecordingLogSink.h"
#include "harness/PrivateBus.h"
#include "platform/AppPresentation.h"
#include "platform/AppTerminating.h"
#include "platform/linux/AppearanceLinux.h"

// GoogleTest finds this printer through argument-dependent lookup. QString lives in the global
// namespace, so the function has to stand outside the unnamed one below; a failed comparison then
// shows the text in quotes.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// Compared letter for letter with what the window asks. If the program's wording changes and this
// does not, the fixture takes the question for a notice and answers mrOK, so the cases that reply
// No fail.
const QString QuitQuestion = QStringLiteral(
    "This will exit Velkaro.\n\nAre you sure you want to stop Velkaro?\n\n( [No] will just close the window )");

// Replaces a file that is already there and makes its folder first. ASSERT_TRUE leaves only this
// function, which is why it returns void: the caller runs on after a failed open, with the failure
// recorded. The bytes are on disk at return, because F closes as it goes out of scope.
void WriteFile(const QString& Path, const QByteArray& Bytes)
{
  QDir().mkpath(QFileInfo(Path).path());
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.write(Bytes);
}

// Each test gets a new temporary home with one SMB share in its settings file, and calls Start()
// itself once it has set what start-up reads, such as WithTray or another settings file. The share
// list, the terminating flag, the preferences and SystemTrayAvailable are shared by the whole
// process, so what one test leaves in them reaches the next.
class main_Window : public ::testing::Test
{
protected:
  main_Window()
  {
    SetApplicationTerminating(false);
    ShareList().Clear();
    WriteFile(Home.ConfigHome() + "/com.Quenhart.Velkaro4.ini",
              "[Info]\nFormatVersion=4\nShareCount=1\n\n[Preferences]\nShowConfirmations=Yes\n"
              "AutoCloseLogWindow=Yes\n\n[Share1]\nShareGUID={00000000-0000-4000-8000-000000000001}\nEnabled=Yes\n"
              "MenuTitle=Office\nShareType=stSMB\nURL=127.0.0.1\nRemotePath=office\n");
  }
  // FormDestroy is not left to the window's destructor, so it is called here while the other
  // members still live. A test that has already taken its window down leaves W null and skips
  // this. The tray function must be put back, as the one set by Start() holds a pointer to this
  // fixture.
  ~main_Window() override
  {
    if (W) {
      W->FormDestroy();
      W.reset();
    }
    ShareList().Clear();
    SetApplicationTerminating(false);
    SystemTrayAvailable = FTrayAvailable;
  }

  // The program's window after its start-up, hidden (without a tray start-up shows it).
  void Start()
  {
    // A test may call Start() again for a fresh window. The old one goes first, and the flag is
    // cleared because the case before may have ended in a quit.
    if (W) {
      W->FormDestroy();
      W.reset();
      SetApplicationTerminating(false);
    }
    // Offscreen has no tray: the test says whether there is one.
    SystemTrayAvailable = [this] { return WithTray; };
    // The message hook is set between construction and FormCreate(), so that a message raised
    // during start-up is recorded too and opens no dialog that would wait for a user.
    W = std::make_unique<TVelkaro>();
    W->ShowMessageDlg = [this](const QString& Caption, const QString& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) {
      // Notices are recorded as well as the quit question, so a test that compares the whole list
      // also proves that no other message came up.
      Questions << Msg;
      if (Msg != QuitQuestion)
        return mrOK; // a notice of another part, such as a refused lock
      EXPECT_TRUE(Caption.isEmpty());
      EXPECT_EQ(Type, mtWarning);
      EXPECT_TRUE(Buttons.Contains(mbOK) && Buttons.Contains(mbNo) && !Buttons.Contains(mbYes) &&
                  !Buttons.Contains(mbCancel));
      return Answer;
    };
    W->FormCreate();
    // Hiding saves the settings and logs it, so the log and the questions are cleared only
    // afterwards. Otherwise a later count of saves could include the one from here.
    W->hide();
    Log.Clear();
    Questions.clear();
  }

  // The handler chooses the page by the menu item it is given: this one leads to the share page,
  // MenuItem_Preferences to the preferences.
  void OpenShareDefinitions() { W->MenuItem_ShareDefinitionsClick(W->Tray->MenuItem_ShareDefinitions); }
  QString Title(const char* Page) const { return W->WindowTitleBase + " - " + Page; }
  // Counts since the last Log.Clear(), so a test clears the log just before the action it
  // measures.
  int Saves() const { return int(Log.Texts().count("Saving Settings")); }
  QList<QLabel*> DebugLabels() const
  {
    return {W->lblCurrentShare_GUIDlabel, W->lblCurrentShare_GUID, W->lblCurrentShare_MountingPathLabel,
            W->lblCurrentShare_Path};
  }
  // What shows that the log window is open, as the main window tells it.
  void ExpectLogShownSigns(bool Shown)
  {
    // isHidden() tells a widget's own state, whatever its parents do. isVisible() would be false
    // for all of these while the main window is hidden, and this check is also made then.
    for (QLabel* L : DebugLabels())
      EXPECT_EQ(!L->isHidden(), Shown) << qPrintable(L->objectName());
    EXPECT_EQ(W->btnShowLogWindow->text(), Shown ? "Close Log" : "Show Log");
    EXPECT_EQ(!W->btnClearLog->isHidden(), Shown);
    EXPECT_EQ(W->Tray->MenuItem_OpenLogWindow->text(), Shown ? "Close Log Window" : "Open Log Window");
  }

  // Members are destroyed from the last to the first, so the window goes before the appearance,
  // the log sink and the log window it works with, and the temporary home goes after them all.
  TemporaryHome Home;
  TLogWindow LogForm;
  RecordingLogSink Log;
  FakeAppearance Look;
  std::unique_ptr<TVelkaro> W;
  TModalResult Answer = mrOK;
  QStringList Questions;
  // Read through the fixture at each call, not copied. Start-up already asks for it, so a test
  // sets it before Start().
  bool WithTray = false;
  // Taken when the fixture is made, before Start() puts its own function in place, so the
  // destructor can restore the real one.
  const std::function<bool()> FTrayAvailable = SystemTrayAvailable;
};

TEST_F(main_Window, ShowAndHideCoupleWithTheLogWindow)
{
  Start();
  EXPECT_TRUE(LogForm.btnOpenPreferences->isEnabled());
  // The policy is 1 while the main window is hidden and 0 while it is shown; the log window does
  // not change it, as the check after the hide below shows.
  EXPECT_EQ(Presentation().ActivationPolicy(), 1);

  OpenShareDefinitions();
  ASSERT_TRUE(W->isVisible());
  EXPECT_EQ(Presentation().ActivationPolicy(), 0) << "a dock icon while shown";
  EXPECT_FALSE(LogForm.btnOpenPreferences->isEnabled());
  EXPECT_EQ(W->pcShares->currentWidget(), W->tsShares);
  EXPECT_EQ(W->pcShareDetails->currentWidget(), W->tsSharesBasicSettings);
  EXPECT_EQ(W->windowTitle(), Title("Share Definitions"));
  EXPECT_EQ(W->btnShowLogWindow->text(), " Show Log ") << "as the form has it until the log window was shown";

  W->btnShowLogWindowClick();
  ASSERT_TRUE(LogForm.isVisible());
  ExpectLogShownSigns(true);
  // Stops the test here when nothing was logged, since last() must not be called on an empty list.
  ASSERT_FALSE(Log.Entries.isEmpty());
  EXPECT_EQ(Log.Entries.last().Text, "Log window: Showing");
  EXPECT_TRUE(Log.Entries.last().BlankLineBefore);

  // Hidden by the program, not by a close: the log window stays, and says it is open.
  Log.Clear();
  W->hide();
  EXPECT_EQ(Saves(), 1);
  EXPECT_EQ(Presentation().ActivationPolicy(), 1);
  EXPECT_TRUE(LogForm.btnOpenPreferences->isEnabled());
  EXPECT_TRUE(LogForm.isVisible());
  EXPECT_EQ(W->Tray->MenuItem_OpenLogWindow->text(), "Close Log Window");

  // The log window is hidden directly, not through the main window's button, so the labels and
  // captions can change only if the main window hears of it from the log window.
  LogForm.hide();
  ExpectLogShownSigns(false);
  EXPECT_EQ(Log.Entries.last().Text, "Log window: Hiding");

  // Shown again: the share page, whichever page was open.
  W->btnToggleSettingsAndShares(W->btnGotoPreferences);
  OpenShareDefinitions();
  EXPECT_EQ(W->pcShares->currentWidget(), W->tsShares);
  // The same click handler opens and closes: this call shows the log window again, the one after
  // the clearing hides it.
  W->btnShowLogWindowClick();
  W->btnClearLogClick();
  EXPECT_TRUE(LogForm.Lines().isEmpty());
  EXPECT_TRUE(LogForm.LogText->toPlainText().isEmpty());
  W->btnShowLogWindowClick();
  EXPECT_FALSE(LogForm.isVisible());
  ExpectLogShownSigns(false);

  // The preferences put the log buttons back as the log window has them.
  W->PreferencesToControls();
  EXPECT_FALSE(W->btnShowLogWindow->isHidden());
  EXPECT_TRUE(W->btnClearLog->isHidden());
  LogForm.show();
  W->ControlsToPreferences();
  EXPECT_FALSE(W->btnClearLog->isHidden());
}

TEST_F(main_Window, CloseWithAndWithoutTheLogWindow)
{
  // With no tray, closing would quit instead of hiding, and the terminating flag checked below
  // would be set.
  WithTray = true;
  Start();
  struct Case
  {
    bool LogOpen;
    bool AutoClose;
    bool CloseBox; // else the Close button
    bool LogStays;
  };
  // The log window stays only if it was open and auto close is off. The last two rows start with
  // it closed and check that closing the main window does not bring it up.
  const Case Cases[] = {
      {true, false, true, true},  {true, true, true, false},  {true, false, false, true},
      {true, true, false, false}, {false, true, true, false}, {false, false, false, false},
  };
  for (const Case& C : Cases) {
    const std::string Name = std::string(C.CloseBox ? "close box" : "Close button") + (C.LogOpen ? ", log open" : "") +
                             (C.AutoClose ? ", auto close" : "");
    // Set after Start(), which loads Yes from the settings file.
    Preferences.AutoCloseLogWindow = C.AutoClose;
    OpenShareDefinitions();
    if (C.LogOpen)
      LogForm.show();
    Log.Clear();
    if (C.CloseBox)
      W->close();
    else
      W->btnClose->click();
    EXPECT_TRUE(W->isHidden()) << Name;
    EXPECT_EQ(LogForm.isVisible(), C.LogStays) << Name;
    // A close also hides the window, and hiding alone saves. Saving in both places would give 2
    // here.
    EXPECT_EQ(Saves(), 1) << Name << ": one close, one save";
    EXPECT_FALSE(ApplicationTerminating()) << Name;
    // The next row may expect a closed log window, so none is left open from this one.
    LogForm.hide();
  }
}

TEST_F(main_Window, PagesAndTheirCaptions)
{
  Start();
  W->MenuItem_ShareDefinitionsClick(W->Tray->MenuItem_Preferences);
  ASSERT_TRUE(W->isVisible());
  EXPECT_EQ(W->pcShares->currentWidget(), W->tsPreferences);
  EXPECT_EQ(W->windowTitle(), Title("Preferences"));
  EXPECT_TRUE(W->btnGotoShares->isEnabled());
  EXPECT_FALSE(W->btnGotoPreferences->isEnabled());

  W->btnGotoShares->click();
  EXPECT_EQ(W->pcShares->currentWidget(), W->tsShares);
  EXPECT_EQ(W->windowTitle(), Title("Share Definitions"));
  EXPECT_FALSE(W->btnGotoShares->isEnabled());
  EXPECT_TRUE(W->btnGotoPreferences->isEnabled());

  W->btnGotoPreferences->click();
  EXPECT_EQ(W->windowTitle(), Title("Preferences"));

  // The log window's "Open Preferences" opens the hidden window on that page.
  W->hide();
  LogForm.show();
  // click() does nothing on a disabled button, so the test stops here rather than fail later for a
  // less clear reason.
  ASSERT_TRUE(LogForm.btnOpenPreferences->isEnabled());
  LogForm.btnOpenPreferences->click();
  EXPECT_TRUE(W->isVisible());
  EXPECT_EQ(W->pcShares->currentWidget(), W->tsPreferences);
  EXPECT_EQ(W->windowTitle(), Title("Preferences"));
  EXPECT_FALSE(LogForm.btnOpenPreferences->isEnabled());

  // The administrator lock refuses: the window stays shut, the page is chosen all the same.
  W->hide();
  LogForm.hide();
  // Puts the hidden window back on the share page, so that finding the preferences page below
  // proves the refused call chose it.
  W->btnToggleSettingsAndShares(W->btnGotoShares);
  FakeAuthorization Refuse;
  Preferences.ProtectPreferences = true;
  W->MenuItem_ShareDefinitionsClick(W->Tray->MenuItem_Preferences);
  // Preferences outlive this test, so the lock is on for the one call only.
  Preferences.ProtectPreferences = false;
  EXPECT_EQ(Refuse.Requests, 1);
  EXPECT_TRUE(W->isHidden());
  EXPECT_EQ(W->pcShares->currentWidget(), W->tsPreferences);
}

TEST_F(main_Window, QuitAsksOnlyWhileShownWithConfirmationsAndOnlyOKQuits)
{
  WithTray = true;
  Start();
  struct Case
  {
    bool Confirm;
    bool Shown;
    TModalResult Reply;
    bool Asked;
    bool Quits;
  };
  // The question comes only with confirmations on and the window shown; once asked, mrOK alone
  // quits. The three unasked rows carry mrNo on purpose: if the question were put after all, the
  // program would not quit and the row would fail.
  const Case Cases[] = {
      {true, true, mrOK, true, true},    {true, true, mrNo, true, false},  {true, true, mrCancel, true, false},
      {true, true, mrNone, true, false}, {false, true, mrNo, false, true}, {true, false, mrNo, false, true},
      {false, false, mrNo, false, true},
  };
  for (const Case& C : Cases) {
    const std::string Name = std::string(C.Confirm ? "confirmations" : "no confirmations") +
                             (C.Shown ? ", shown" : ", hidden") + ", answer " + std::to_string(int(C.Reply));
    SetApplicationTerminating(false);
    Preferences.ShowConfirmations = C.Confirm;
    Answer = C.Reply;
    Questions.clear();
    if (C.Shown)
      OpenShareDefinitions();
    else
      W->hide();
    Log.Clear();
    W->QuitApplication(W->btnQuit);
    EXPECT_EQ(Questions, C.Asked ? QStringList{QuitQuestion} : QStringList{}) << Name;
    EXPECT_EQ(ApplicationTerminating(), C.Quits) << Name;
    if (C.Asked && !C.Quits) {
      // No only closes the window, which saves once.
      EXPECT_TRUE(W->isHidden()) << Name;
      EXPECT_EQ(Saves(), 1) << Name;
    }
  }
  // The last row quits. The flag is cleared here because the fixture's destructor calls
  // FormDestroy() before it clears the flag itself.
  SetApplicationTerminating(false);
}

TEST_F(main_Window, WithoutATrayClosingQuitsAsQuitDoes)
{
  // A window hidden without a tray could be reached again only by killing the program.
  WithTray = false;
  struct Case
  {
    bool CloseBox; // else the Close button
    bool Confirm;
    TModalResult Reply;
    bool Quits;
  };
  const Case Cases[] = {
      {true, true, mrOK, true},   {false, true, mrOK, true}, {true, true, mrNo, false},
      {false, true, mrNo, false}, {true, false, mrNo, true}, {false, false, mrNo, true},
  };
  for (const Case& C : Cases) {
    const std::string Name = std::string(C.CloseBox ? "close box" : "Close button") +
                             (C.Confirm ? ", confirmations" : "") + ", answer " + std::to_string(int(C.Reply));
    Start();
    // Start() has just loaded ShowConfirmations=Yes from the file, so the row's value has to come
    // after it.
    Preferences.ShowConfirmations = C.Confirm;
    Answer = C.Reply;
    W->show();
    if (C.CloseBox)
      W->close();
    else
      W->btnClose->click();
    EXPECT_EQ(Questions, C.Confirm ? QStringList{QuitQuestion} : QStringList{}) << Name;
    EXPECT_EQ(ApplicationTerminating(), C.Quits) << Name;
    // With a tray, No closes the window and leaves the program running. Here the same answer must
    // leave it on the screen, as there is no tray icon to bring it back.
    if (!C.Quits) {
      EXPECT_TRUE(W->isVisible()) << Name << ": No keeps the window";
    }
    Questions.clear();
  }
}

TEST_F(main_Window, TheMenuFollowsMovesAndSortingAtOnce)
{
  WithTray = true;
  QByteArray Settings = "[Info]\nFormatVersion=4\nShareCount=3\n";
  int N = 0;
  // arg() fills every %1 at once, so the running number goes into both the section name and the
  // end of the GUID: Office gets [Share1] and ...001, Media [Share2] and ...002.
  for (const char* Title : {"Office", "Media", "Backup"})
    Settings += QStringLiteral("\n[Share%1]\nShareGUID={00000000-0000-4000-8000-00000000000%1}\nEnabled=Yes\n"
                               "MenuTitle=%2\nShareType=stSMB\nURL=127.0.0.1\nRemotePath=office\n")
                    .arg(++N)
                    .arg(QLatin1String(Title))
                    .toUtf8();
  WriteFile(Home.ConfigHome() + "/com.Quenhart.Velkaro4.ini", Settings);
  Start();
  OpenShareDefinitions();
  // Reads the menu afresh at each call and keeps no QAction, since a rebuilt menu may hold new
  // ones. Entries other than the three shares are passed over.
  const auto MenuOrder = [this] {
    QStringList Titles;
    for (QAction* A : W->Tray->TrayMenu->actions())
      for (const char* Title : {"Office", "Media", "Backup"})
        if (A->text() == QLatin1String(Title))
          Titles << A->text();
    return Titles;
  };
  ASSERT_EQ(MenuOrder(), (QStringList{"Office", "Media", "Backup"}));
  // Row 0 is Office. It stays selected as it moves, so the Up click below needs no new selection
  // to bring it back, and the drop after that moves Office too.
  W->SelectNode(0);
  W->btnShareDownClick();
  EXPECT_EQ(MenuOrder(), (QStringList{"Media", "Office", "Backup"}));
  W->btnShareUpClick();
  EXPECT_EQ(MenuOrder(), (QStringList{"Office", "Media", "Backup"}));
  // The drop point is 2 pixels above the lower edge of the tree, below its three rows, so Office
  // goes to the end.
  W->tvDefinedSharesDragDrop(W->tvDefinedShares, QPoint(150, W->tvDefinedShares->viewport()->height() - 2));
  EXPECT_EQ(MenuOrder(), (QStringList{"Media", "Backup", "Office"}));
  Answer = mrOK;
  W->btnSortShareClick();
  EXPECT_EQ(MenuOrder(), (QStringList{"Backup", "Media", "Office"}));
}

TEST_F(main_Window, QuitFromTheMenuWhileHiddenEndsTheEventLoop)
{
  Start();
  Preferences.ShowConfirmations = true;
  bool Ended = false;
  // A zero timer fires only once exec() runs, so the quit happens inside the loop it has to end.
  QTimer::singleShot(0, W.get(), [this] { W->Tray->MenuItem_Quit->trigger(); });
  QTimer Guard;
  Guard.setSingleShot(true);
  // Without this a quit that fails to end the loop would hang the test. After 5 seconds exec()
  // returns 1 instead of 0, and Ended stays false.
  QObject::connect(&Guard, &QTimer::timeout, [] { QApplication::exit(1); });
  Guard.start(5000);
  Ended = QApplication::exec() == 0;
  EXPECT_TRUE(Ended) << "the loop ended by the quit, not by the guard";
  EXPECT_TRUE(Questions.isEmpty());
  EXPECT_TRUE(ApplicationTerminating());
}

TEST_F(main_Window, FitsTheScreenAndIsCentredUnlessPositionsAreKept)
{
  Start();
  // Small screens: with the bottom row in view the window goes down to 1024 x 768 and less.
  W->show();
  W->resize(1000, 680);
  QCoreApplication::processEvents();
  EXPECT_EQ(W->size(), QSize(1000, 680)) << "no page forces a larger window";
  // The button's rectangle in the window's own coordinates, whatever panels lie between the two,
  // so it can be compared with rect().
  const QRect Close(W->btnClose->mapTo(W.get(), QPoint(0, 0)), W->btnClose->size());
  EXPECT_TRUE(W->rect().contains(Close)) << "the bottom row is in the window";
  EXPECT_TRUE(W->btnQuit->isVisibleTo(W.get()));

  // The first show fits the window to its screen (offscreen: 800 x 800, narrower than the
  // window's least width) and places it in the middle.
  Start();
  OpenShareDefinitions();
  const QRect Area = W->screen()->availableGeometry();
  EXPECT_LE(W->height(), Area.height());
  // On a screen 800 wide, min(1183, 800) gives 800, and the larger minimum width then wins. The
  // window is wider than the screen in that case, so the next check asks only for its top left
  // corner.
  EXPECT_EQ(W->width(), std::max(W->minimumWidth(), std::min(1183, Area.width())));
  EXPECT_TRUE(Area.contains(W->frameGeometry().topLeft()));
  const QPoint Placed = W->pos();

  // Moved and shown again: back in its place, unless window positions are kept.
  for (const bool Keep : {false, true}) {
    Preferences.SaveWindowPosition = Keep;
    W->move(Placed + QPoint(40, 30));
    // Read back rather than computed, as the platform may place the window elsewhere than asked.
    const QPoint Moved = W->pos();
    W->hide();
    OpenShareDefinitions();
    EXPECT_EQ(W->pos(), Keep ? Moved : Placed) << (Keep ? "kept" : "centred");
  }
}

TEST_F(main_Window, CloudFolderButtonsFollowTheFolders)
{
  Start();
  OpenShareDefinitions();
  EXPECT_FALSE(W->btnPrefs_LocationDropBox->isEnabled());
  EXPECT_FALSE(W->btnPrefs_LocationiCloud->isEnabled());
  EXPECT_FALSE(W->btnPrefs_LocationCloudStorage->isEnabled());
  W->hide();

  // The Dropbox button goes by this file, the other two by folders under the home. All are looked
  // at again when the window opens, hence the hide and reopen after each change.
  WriteFile(Home.Path() + "/.dropbox/info.json", "{\"personal\": {\"path\": \"/srv/dropbox\"}}");
  QDir().mkpath(Home.Path() + "/Library/Mobile Documents/com~apple~CloudDocs");
  OpenShareDefinitions();
  EXPECT_TRUE(W->btnPrefs_LocationDropBox->isEnabled());
  EXPECT_TRUE(W->btnPrefs_LocationiCloud->isEnabled());
  EXPECT_FALSE(W->btnPrefs_LocationCloudStorage->isEnabled());
  W->hide();

  QDir().mkpath(Home.Path() + "/Library/CloudStorage");
  QFile::remove(Home.Path() + "/.dropbox/info.json");
  OpenShareDefinitions();
  EXPECT_FALSE(W->btnPrefs_LocationDropBox->isEnabled());
  EXPECT_TRUE(W->btnPrefs_LocationCloudStorage->isEnabled());
}

// The colours and pictures of the appearance table, as the window and its menu have them.
class main_Window_Appearance : public main_Window
{
protected:
  // The Active group is named outright, so the result does not depend on whether the window has
  // the focus or the widget is disabled.
  static QColor FontColor(QWidget* Wd) { return Wd->palette().color(QPalette::Active, QPalette::WindowText); }
  static QColor ButtonColor(QWidget* Wd) { return Wd->palette().color(QPalette::Active, QPalette::ButtonText); }

  void ExpectAppearance(bool Dark)
  {
    const std::string Name = Dark ? "dark" : "light";
    EXPECT_EQ(W->DarkMode, Dark);
    // The system colours as the program's colour values carry them (8 bits a channel).
    const QColor Enabled =
        ToQColor(FromQColor(QApplication::palette().color(Dark ? QPalette::Highlight : QPalette::Link)));
    const QColor Disabled = Dark ? QColor(0x80, 0x80, 0x80) : QColor(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(W->ButtonFontColors[0], Enabled) << Name;
    EXPECT_EQ(W->ButtonFontColors[1], Disabled) << Name;
    for (QToolButton* B : {W->btnAddShare, W->btnClearShares, W->btnMountShare, W->btnUnmountShare})
      EXPECT_EQ(ButtonColor(B), B->isEnabled() ? Enabled : Disabled) << Name << " " << qPrintable(B->objectName());

    const QColor Header =
        ToQColor(Dark ? FromQColor(QApplication::palette().color(QPalette::Shadow)) : LightModeColor());
    for (QLabel* L : {W->lblAdvancedOptions, W->lblBasicOptions, W->lblMenuGroup})
      EXPECT_EQ(FontColor(L), Header) << Name << " " << qPrintable(L->objectName());
    EXPECT_EQ(LogForm.LogText->palette().color(QPalette::Base), Header) << Name;
    // What the desktop says is what the window shows: its own colour, the rows behind the
    // tree's pictures, the menu, and text that stands out from the log's background.
    const auto IsDark = [](const QColor& C) { return C.lightness() < 128; };
    QCoreApplication::processEvents(); // widgets take a new application palette from a posted event
    EXPECT_EQ(IsDark(W->palette().color(QPalette::Window)), Dark) << Name;
    EXPECT_EQ(IsDark(W->tvDefinedShares->palette().color(QPalette::Base)), Dark) << Name;
    EXPECT_EQ(IsDark(W->Tray->TrayMenu->palette().color(QPalette::Window)), Dark) << Name;
    const QPalette LogColours = LogForm.LogText->palette();
    // Lightness runs from 0 to 255. Black on white differs by 255 and passes; 40 on 90 differs by
    // 50 and fails, although both are dark.
    EXPECT_GT(std::abs(LogColours.color(QPalette::Text).lightness() - LogColours.color(QPalette::Base).lightness()), 100)
        << Name;

    const QList<QIcon>& Tree = Dark ? W->ImageList_TreeView_Dark : W->ImageList_TreeView_Aqua;
    // Copies of a QIcon share its cache key, so equal keys show that the picture comes from this
    // very list and does not merely look alike.
    EXPECT_EQ(ShareList().NodePicture(3).cacheKey(), Tree[3].cacheKey()) << Name;
    EXPECT_EQ(W->EnabledIconOffset, Tree.size() / 2);
    const QList<QIcon>& Menu = Dark ? W->imageList_Menu_Dark : W->imageList_Menu_Aqua;
    ASSERT_EQ(W->Tray->TrayMenuImages.size(), Menu.size());
    EXPECT_EQ(W->Tray->TrayMenuImages[0].cacheKey(), Menu[0].cacheKey()) << Name;
    const QList<QIcon>& Sub = Dark ? W->ImageList_Submenu_Dark : W->ImageList_Submenu_Aqua;
    EXPECT_EQ(W->Tray->SubmenuImages[1].cacheKey(), Sub[1].cacheKey()) << Name;
    EXPECT_EQ(W->SubmenuImages[1].cacheKey(), Sub[1].cacheKey()) << Name;
    // The menu built from them shows the appearance's picture.
    const QIcon Item = W->Tray->TrayMenu->actions().first()->icon();
    // The share type is the index into the menu pictures. The settings file's one share is stSMB
    // and stands first in the menu.
    EXPECT_EQ(Item.cacheKey(), Menu[stSMB].cacheKey()) << Name;
    EXPECT_TRUE(W->Tray->TrayIcon->icon().isMask()) << "the tray icon is a template";
  }
};

TEST_F(main_Window_Appearance, PaintAppliesTheAppearanceAndRebuildsTheMenu)
{
  Look.Scheme = Appearance::ColorSchemeLight;
  Start();
  OpenShareDefinitions();
  // repaint() does nothing for a window that is not shown, and it is the paint that applies the
  // appearance here.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
  W->repaint();
  ExpectAppearance(false);
  const qint64 LightIcon = W->Tray->TrayIcon->icon().cacheKey();

  // The desktop turns dark without saying so: the next repaint of the window sees it.
  Look.Scheme = Appearance::ColorSchemeDark;
  Log.Clear();
  W->btnAddShare->repaint();
  EXPECT_FALSE(W->DarkMode) << "a control's own repaint is no repaint of the window";
  EXPECT_FALSE(Log.Texts().contains("Updating Tray Menu"));
  W->repaint();
  EXPECT_TRUE(Log.Texts().contains("Updating Tray Menu"));
  ExpectAppearance(true);
  EXPECT_NE(W->Tray->TrayIcon->icon().cacheKey(), LightIcon) << "drawn for the dark bar";

  // A switch the desktop reports reaches the window while it is hidden too.
  W->hide();
  // Unlike the plain assignment to Scheme above, Switch() also reports the change, which a hidden
  // window needs because it is not painted.
  Look.Switch(Appearance::ColorSchemeLight);
  ExpectAppearance(false);
}

TEST_F(main_Window_Appearance, FollowsADesktopPortalOnThePrivateBus)
{
  // Declared first so that it is destroyed last: the mock portal, the client connection and the
  // appearance source all depend on this bus.
  PrivateBus Bus;
  if (!Bus.Running())
    VELKARO_E2E_SKIP(QStringLiteral("no private bus: ") + Bus.Error());
  DBusMock Portal(Bus, "org.freedesktop.portal.Desktop",
                  {"-t", FixturePath("dbus/portal_settings.py"), "-p", "{\"color_scheme\": 1}"},
                  "/org/freedesktop/portal/desktop");
  ASSERT_TRUE(Portal.Running()) << qPrintable(Portal.Error());
  BusConnection Client(Bus.Address());
  TPortalAppearance Source(Client.Bus);
  // The window watches the appearance it finds when it is made.
  SetAppearance(&Source);
  Start();
  ExpectAppearance(true);

  // 2 is light and 1 is dark. Light comes first because the portal started with 1, so each step is
  // a real change. The values are unsigned so that they travel as the D-Bus type for uint.
  for (const uint Scheme : {2u, 1u}) {
    const QDBusMessage Reply =
        CallOnBus(Client.Bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                  "org.freedesktop.portal.Test", "SetColorScheme", {QVariant::fromValue(Scheme)});
    ASSERT_NE(Reply.type(), QDBusMessage::ErrorMessage) << qPrintable(Reply.errorMessage());
    // The change arrives as a bus signal, which is delivered only while events are processed.
    EXPECT_TRUE(PumpUntil([&] { return W->DarkMode == (Scheme == 1); }));
    ExpectAppearance(Scheme == 1);
  }
  // Source ends with this test body, before the fixture's destructor runs. The window watching it
  // is therefore taken down here, and the global appearance goes back to Look, which lives as long
  // as the fixture.
  W->FormDestroy();
  W.reset();
  SetAppearance(&Look);
}

} // namespace
