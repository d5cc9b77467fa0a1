/*
 * Keeps the program's log as a list of lines, FLines, and mirrors it in a text memo while the
 * window is visible. AddToLog is the way in: it moves to the GUI thread if needed, formats the
 * entry, appends it and trims the oldest lines. While the window is hidden only FLines grows and
 * FViewStale is set; the next show rebuilds the memo from the list. Search, copy and save work
 * from FLines too, and rely on the memo having the same character positions. The Tools menu writes
 * its reports through AddToLog, and passes other requests to the main window, Velkaro, when there
 * is one.
 */
#include "app/log/log.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "core/vlk_preferences.h"
#include "platform/AppTerminating.h"
#include "platform/Clock.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessRunner.h"
#include "support/qnh_EnhancedMessageDialogs.h"
#include "support/qnh_SoundHelper.h"
#include "ui_log.h"

TLogWindow* LogWindow = nullptr;

namespace {

// Bar follows an eight-character time, so its line stands after nine characters. Continuation puts
// nine spaces before its own line, which keeps the two in one column in a fixed-width font; a
// change to the time format needs a matching change here.
const QString Bar = QStringLiteral(" \u2502 ");
const QString Continuation = QStringLiteral("\n         \u2502 ");

// The memo shows a carriage return as its symbol, so that one log line stays one
// block of the view.
QString ForDisplay(const QString& Line)
{
  if (!Line.contains(u'\r'))
    return Line;
  // One character replaces one character, so a position in the memo is also the position in
  // Text(). FindInLog and MenuItem_CopySelectedClick depend on that.
  QString L = Line;
  return L.replace(u'\r', QChar(0x240D));
}

// The network file systems the program mounts, for the filtered mount list.
const char NetworkMountTypes[] = "cifs,smb3,nfs,nfs4,fuse.sshfs,davfs,fuse.davfs,fuse.curlftpfs";

// Tick items are toggled by their handlers, not by the menu: a handler may refuse.
void OnTick(QAction* Item, QObject* Context, std::function<void()> Handler)
{
  // Qt has already flipped a checkable action by the time triggered arrives. Flipping it back lets
  // the handler see the state from before the click: an unticked item is ticked by Qt, unticked
  // here, and ticked again only if the handler does so.
  QObject::connect(Item, &QAction::triggered, Context, [Item, Handler] {
    Item->setChecked(!Item->isChecked());
    Handler();
  });
}

} // namespace

// The first candidate that lies wholly inside Area wins, so the order of the list is the order of
// preference. With Main at (100,100) sized 600x400, Log sized 600x300 and Area 1920x1080 from the
// origin, the place below is (100,524) and ends at 824, which fits. In an Area only 800 high it
// does not, and the place to the right, (700,100), is taken.
QPoint LogWindowPlacement(const QRect& Main, const QRect& Log, const QRect& Area)
{
  const QPoint Candidates[] = {
      {Main.left(), Main.top() + Main.height() + 24}, // below, with a gap
      {Main.left() + Main.width(), Main.top()},       // to the right
      {Main.left() - Log.width(), Main.top()},        // to the left
      {Main.left(), Main.top() - Log.height()},       // above
  };
  for (const QPoint& P : Candidates)
    if (Area.contains(QRect(P, Log.size())))
      return P;
  return Log.topLeft();
}

TLogWindow::TLogWindow(QWidget* Parent) : QWidget(Parent), FUi(std::make_unique<Ui::TLogWindow>())
{
  FUi->setupUi(this);
  Ui::TLogWindow& U = *FUi;
  LogText = U.LogText;
  btnClearLog = U.btnClearLog;
  btnTools = U.btnTools;
  btnOpenPreferences = U.btnOpenPreferences;
  edSearch = U.edSearch;
  btnSearch = U.btnSearch;
  cbLogLen_lines = U.cbLogLen_lines;
  seLogLen_lines = U.seLogLen_lines;
  lblLogLen_lines = U.lblLogLen_lines;
  btnCloseLog = U.btnCloseLog;
  btnSearch->setToolTip(QStringLiteral("Search text in log \n\nUse CTRL+G or F3 for jumping to the next result"));
  LogText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  LogText->setContextMenuPolicy(Qt::CustomContextMenu);
  // Without this, each appended entry would also be kept in the memo's undo history.
  LogText->setUndoRedoEnabled(false);
  // FMemoBackground starts as an invalid colour, so this first call always gets past the check for
  // an unchanged colour and sets the palette.
  SetBackgroundColor(QColor(0xF1, 0xEF, 0xEB));

  // The three ports get their real behaviour here and can be replaced after construction. Callers
  // go through the members, never straight to the dialogs.
  RunSaveDialog = [](QFileDialog* Dialog) {
    return Dialog->exec() == QDialog::Accepted ? Dialog->selectedFiles().value(0) : QString();
  };
  ShowSaveError = [this](const QString& Message) {
    MessageDlg(QStringLiteral("Save log"), Message, mtError, {mbOK}, 0, this);
  };
  PopupAtMouse = [](QMenu* Menu) { Menu->popup(QCursor::pos()); };

  // The order matters: ConnectHandlers uses the actions that BuildMenus creates. As the controls
  // are connected only after setupUi, the values the form gives them do not reach Preferences.
  BuildMenus();
  ConnectHandlers();
  FormCreate();
  if (!LogWindow)
    LogWindow = this;
  // Comes last, so that the sink is handed out only when memo, menus and handlers are ready.
  // Unlike LogWindow, which keeps the first window, the sink is replaced by each new one.
  SetLogSink(this);
}

void TLogWindow::BuildMenus()
{
  auto Item = [this](QMenu* Menu, const char* Name, const QString& Caption) {
    QAction* A = Menu->addAction(Caption);
    A->setObjectName(QLatin1String(Name));
    // The menu goes on showing the action, but the window becomes its owner.
    A->setParent(this);
    return A;
  };
  auto TickItem = [&](QMenu* Menu, const char* Name, const QString& Caption) {
    QAction* A = Item(Menu, Name, Caption);
    A->setCheckable(true);
    return A;
  };

  PopupMenu_Log = new QMenu(this);
  PopupMenu_Log->setObjectName(QStringLiteral("PopupMenu_Log"));
  MenuItem_CopySelected = Item(PopupMenu_Log, "MenuItem_CopySelected", QStringLiteral("Copy Selected"));
  MenuItem_CopySelected->setShortcut(QKeySequence::Copy);
  MenuItem_CopyAll = Item(PopupMenu_Log, "MenuItem_CopyAll", QStringLiteral("Copy All"));
  MenuItem_CopyAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  PopupMenu_Log->addSeparator();
  MenuItem_FindNext = Item(PopupMenu_Log, "MenuItem_FindNext", QStringLiteral("Find or Find Next"));
  MenuItem_FindNext->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_G), QKeySequence(Qt::Key_F3)});
  // The shortcuts work anywhere in the window, not only while the menu is open.
  addActions({MenuItem_CopySelected, MenuItem_CopyAll, MenuItem_FindNext});

  PopupMenu_Tools = new QMenu(this);
  PopupMenu_Tools->setObjectName(QStringLiteral("PopupMenu_Tools"));
  MenuItem_ListPreferences = Item(PopupMenu_Tools, "MenuItem_ListPreferences", QStringLiteral("List preferences"));
  PopupMenu_Tools->addSeparator();
  MenuItem_ListSomeShares = PopupMenu_Tools->addMenu(QStringLiteral("List Share Details"));
  MenuItem_ListSomeShares->setObjectName(QStringLiteral("MenuItem_ListSomeShares"));
  MenuItem_ListSelected =
      Item(MenuItem_ListSomeShares, "MenuItem_ListSelected", QStringLiteral("Selected Share in Preference window"));
  MenuItem_ListSomeShares->addSeparator();
  MenuItem_ListMountedShares =
      Item(MenuItem_ListSomeShares, "MenuItem_ListMountedShares", QStringLiteral("Mounted Shares"));
  MenuItem_ListEnabledShares =
      Item(MenuItem_ListSomeShares, "MenuItem_ListEnabledShares", QStringLiteral("Enabled Shares"));
  MenuItem_ListSomeShares->addSeparator();
  MenuItem_ListAllShares = Item(MenuItem_ListSomeShares, "MenuItem_ListAllShares", QStringLiteral("All Shares"));
  MenuItem_ListSomeShares->addSeparator();
  MenuItem_ListShareDefaults = Item(MenuItem_ListSomeShares, "MenuItem_ListShareDefaults",
                                    QStringLiteral("Default values for new Networkshare"));
  MenuItem_TerminalTools = PopupMenu_Tools->addMenu(QStringLiteral("Terminal Tools"));
  MenuItem_TerminalTools->setObjectName(QStringLiteral("MenuItem_TerminalTools"));
  // Each caption names the command that really runs; the folder is quoted for the shell.
  auto Terminal = [&](const char* Name, const QString& Shown, const QString& Command, const QString& After) {
    QAction* A = Item(MenuItem_TerminalTools, Name, QStringLiteral("Show \"") + Shown + u'"' + After);
    // The command travels in the action's data and is read back by TerminalCommandOf, so the
    // caption can differ from it.
    A->setData(Command);
    return A;
  };
  const QString Volumes = PlatformPaths::VolumesFolder();
  // Captions show the plain path, while the command gets it between double quotes, so that a space
  // in the folder name does not split the argument.
  const QString Quoted = u'"' + ShellQuoted(Volumes) + u'"';
  const QString Filtered = QStringLiteral("findmnt -t ") + QLatin1String(NetworkMountTypes);
  const QString Output = QStringLiteral(" output");
  MenuItem_TermMount = Terminal("MenuItem_TermMount", QStringLiteral("mount"), QStringLiteral("mount"), Output);
  MenuItem_TermMountFiltered =
      Terminal("MenuItem_TermMountFiltered", Filtered, Filtered, QStringLiteral(" output (network mounts only)"));
  MenuItem_TermLS1 =
      Terminal("MenuItem_TermLS1", QStringLiteral("ls -1 ") + Volumes, QStringLiteral("ls -1 ") + Quoted, Output);
  MenuItem_TermLSAL =
      Terminal("MenuItem_TermLSAL", QStringLiteral("ls -al ") + Volumes, QStringLiteral("ls -al ") + Quoted, Output);
  PopupMenu_Tools->addSeparator();
  MenuItem_ForceStatusUpdate =
      Item(PopupMenu_Tools, "MenuItem_ForceStatusUpdate", QStringLiteral("Force one time status update"));
  MenuItem_ForceAliasSearch =
      Item(PopupMenu_Tools, "MenuItem_ForceAliasSearch", QStringLiteral("Force one time Alias search for all shares"));
  PopupMenu_Tools->addSeparator();
  MenuItem2_ToolsGroup = PopupMenu_Tools->addMenu(QStringLiteral("Preferences Tools"));
  MenuItem2_ToolsGroup->setObjectName(QStringLiteral("MenuItem2_ToolsGroup"));
  MenuItem_LoadPreferences =
      Item(MenuItem2_ToolsGroup, "MenuItem_LoadPreferences", QStringLiteral("Load Preferences again"));
  MenuItem_SavePreferences =
      Item(MenuItem2_ToolsGroup, "MenuItem_SavePreferences", QStringLiteral("Manually save Preferences"));
  PopupMenu_Tools->addSeparator();
  MenuItem_RevealUsernamePassword =
      TickItem(PopupMenu_Tools, "MenuItem_RevealUsernamePassword", QStringLiteral("Reveal Usernames and Passwords"));
  MenuItem_RawStatusDumps =
      TickItem(PopupMenu_Tools, "MenuItem_RawStatusDumps", QStringLiteral("Raw status dumps in log"));
  PopupMenu_Tools->addSeparator();
  MenuItem_LeaveLogOpen =
      TickItem(PopupMenu_Tools, "MenuItem_LeaveLogOpen", QStringLiteral("Leave Log open on Preferences close"));
  PopupMenu_Tools->addSeparator();
  MenuItem_SaveLog = Item(PopupMenu_Tools, "MenuItem_SaveLog", QStringLiteral("Save log"));
  PopupMenu_Tools->addSeparator();
  MenuItem_Quit = Item(PopupMenu_Tools, "MenuItem_Quit", QStringLiteral("Quit Velkaro"));
}

void TLogWindow::ConnectHandlers()
{
  connect(btnClearLog, &QPushButton::clicked, this, [this] { btnClearLogClick(); });
  connect(btnTools, &QPushButton::clicked, this, [this] { btnToolsClick(); });
  connect(btnOpenPreferences, &QPushButton::clicked, this, [this] { btnOpenPreferencesClick(); });
  connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
  connect(edSearch, &QLineEdit::returnPressed, this, [this] { btnSearchClick(); });
  connect(btnCloseLog, &QPushButton::clicked, this, [this] { btnCloseLogClick(); });
  connect(cbLogLen_lines, &QCheckBox::toggled, this, [this] { cbLogLen_linesChange(); });
  connect(seLogLen_lines, &QSpinBox::valueChanged, this, [this] { seLogLen_linesChange(); });
  // A right click on either button opens the Tools menu; a left click does so only on btnTools.
  for (QPushButton* B : {btnTools, btnOpenPreferences}) {
    B->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(B, &QWidget::customContextMenuRequested, this, [this] { PopupAtMouse(PopupMenu_Tools); });
  }
  // The enabled state of the copy item is brought up to date before the menu opens.
  connect(LogText, &QWidget::customContextMenuRequested, this, [this] {
    PopupMenu_LogPopup();
    PopupAtMouse(PopupMenu_Log);
  });

  connect(MenuItem_CopySelected, &QAction::triggered, this, [this] { MenuItem_CopySelectedClick(); });
  connect(MenuItem_CopyAll, &QAction::triggered, this, [this] { MenuItem_CopyAllClick(); });
  connect(MenuItem_FindNext, &QAction::triggered, this, [this] { btnSearchClick(); });

  connect(MenuItem_ListPreferences, &QAction::triggered, this, [this] { MenuItem_ListPreferencesClick(); });
  // The four items share one handler, so each connection captures its own action, by value, and
  // passes it on as the Sender.
  for (QAction* A :
       {MenuItem_ListSelected, MenuItem_ListMountedShares, MenuItem_ListEnabledShares, MenuItem_ListAllShares})
    connect(A, &QAction::triggered, this, [this, A] { MenuItem_ListShares(A); });
  connect(MenuItem_ListShareDefaults, &QAction::triggered, this, [this] { MenuItem_ListShareDefaultsClick(); });
  for (QAction* A : {MenuItem_TermMount, MenuItem_TermMountFiltered, MenuItem_TermLS1, MenuItem_TermLSAL})
    connect(A, &QAction::triggered, this, [this, A] { MenuItem_TerminalCommand(A); });
  connect(MenuItem_ForceStatusUpdate, &QAction::triggered, this, [this] { MenuItem_ForceStatusUpdateClick(); });
  connect(MenuItem_ForceAliasSearch, &QAction::triggered, this, [this] { MenuItem_ForceAliasSearchClick(); });
  connect(MenuItem_LoadPreferences, &QAction::triggered, this, [this] { MenuItem_LoadPreferencesClick(); });
  connect(MenuItem_SavePreferences, &QAction::triggered, this, [this] { MenuItem_SavePreferencesClick(); });
  OnTick(MenuItem_RevealUsernamePassword, this, [this] { MenuItem_RevealUsernamePasswordClick(); });
  OnTick(MenuItem_RawStatusDumps, this, [this] { MenuItem_RawStatusDumpsClick(); });
  OnTick(MenuItem_LeaveLogOpen, this, [this] { MenuItem_LeaveLogOpenClick(); });
  connect(MenuItem_SaveLog, &QAction::triggered, this, [this] { MenuItem_SaveLogClick(); });
  connect(MenuItem_Quit, &QAction::triggered, this, [this] { MenuItem_QuitClick(); });
}

void TLogWindow::FormCreate()
{
  DockBesideMain = true;
}

void TLogWindow::SetBackgroundColor(const QColor& Background)
{
  // The main window sets this at every paint; an unchanged colour changes nothing.
  if (FMemoBackground == Background)
    return;
  FMemoBackground = Background;
  // Lightness is the mean of the largest and smallest colour component. The starting colour F1 EF
  // EB gives (241 + 235) / 2 = 238 of 255, about 0.93, so it counts as light and gets dark text.
  const bool Dark = Background.lightnessF() < 0.5;
  QPalette P = LogText->palette();
  const QColor Text = Dark ? QColor(0xE8, 0xE8, 0xE8) : QColor(0x1A, 0x1A, 0x1A);
  // The selection stays visible, in the same colours, when the memo has no focus.
  const QColor Selection = Dark ? QColor(0x3A, 0x6E, 0xC9) : QColor(0x2F, 0x65, 0xCA);
  for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    P.setColor(G, QPalette::Base, Background);
    P.setColor(G, QPalette::Text, Text);
    P.setColor(G, QPalette::Highlight, Selection);
    P.setColor(G, QPalette::HighlightedText, Qt::white);
  }
  LogText->setPalette(P);
}

TLogWindow::~TLogWindow()
{
  // Another window may have taken over as sink or as LogWindow in the meantime, so each is cleared
  // only if it still points here.
  if (CurrentLogSink() == this)
    SetLogSink(nullptr);
  if (LogWindow == this)
    LogWindow = nullptr;
}

QString TLogWindow::FormatEntry(const QString& TimeText, const QString& Text, bool BlankLineBefore)
{
  QString Body = Text;
  // Replaced before the blank line is put in front, so that the blank line gets no bar. The text
  // "a", line feed, "b" at 12:00:00 with BlankLineBefore gives three lines: an empty one, the time
  // with bar and a, then nine spaces with bar and b.
  Body.replace(u'\n', Continuation);
  return (BlankLineBefore ? QStringLiteral("\n") : QString()) + TimeText + Bar + Body;
}

int TLogWindow::LineLimit() const
{
  // The limit comes from the controls, not from Preferences, and 0 means that nothing is trimmed.
  if (!cbLogLen_lines->isChecked())
    return 0;
  // An emptied spin edit counts as 0.
  return seLogLen_lines->text().trimmed().isEmpty() ? 0 : seLogLen_lines->value();
}

void TLogWindow::AddToLog(const QString& Text, bool BlankLineBefore)
{
  // The queued call copies its arguments, so the caller's string may go away. The caller returns
  // before the entry is in the log, and the time stamp is taken when the GUI thread gets to it,
  // not when the call was made.
  if (QThread::currentThread() != thread()) {
    // Only the GUI thread writes the log; a stray call from elsewhere is handed over.
    QMetaObject::invokeMethod(
        this, [this, Text, BlankLineBefore] { AddToLog(Text, BlankLineBefore); }, Qt::QueuedConnection);
    return;
  }
  const QString Time = SystemClock().LocalNow().toString(QStringLiteral("HH:mm:ss"));
  const QStringList NewLines = FormatEntry(Time, Text, BlankLineBefore).split(u'\n');
  // A stale memo lacks lines that FLines already has, so appending to it would leave a gap; it is
  // rebuilt whole instead. The flag is set before TrimToLimit, which then leaves the memo alone.
  if (!isVisible() || FViewStale) {
    FLines += NewLines;
    FViewStale = true;
    TrimToLimit();
    if (isVisible())
      RefreshView();
    return;
  }
  // One view block per log line, empty lines included.
  QTextCursor C(LogText->document());
  C.movePosition(QTextCursor::End);
  // The edit block groups the insertions, so the document handles the entry as one change.
  C.beginEditBlock();
  for (const QString& L : NewLines) {
    // An empty document already has one block, which takes the first line; inserting another would
    // put an extra empty line at the top and shift every position by one. FLines grows inside the
    // loop, so the second line of the same entry does get its block.
    if (!FLines.isEmpty())
      C.insertBlock();
    C.insertText(ForDisplay(L));
    FLines << L;
  }
  C.endEditBlock();
  TrimToLimit();
  LogText->verticalScrollBar()->setValue(LogText->verticalScrollBar()->maximum());
}

void TLogWindow::showEvent(QShowEvent* Event)
{
  QWidget::showEvent(Event);
  // Lines logged while the window was hidden are brought in here, before FormShow runs.
  if (FViewStale)
    RefreshView();
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. They must not move the window or reset the password tick.
  if (!Event->spontaneous())
    FormShow();
}

void TLogWindow::hideEvent(QHideEvent* Event)
{
  QWidget::hideEvent(Event);
  if (!Event->spontaneous())
    FormHide();
}

void TLogWindow::closeEvent(QCloseEvent* Event)
{
  // Closing only hides the window, until the program ends.
  if (ApplicationTerminating()) {
    Event->accept();
    return;
  }
  // The hide goes through hideEvent and FormHide, so the main window hears of it. The window
  // object lives on and keeps collecting entries.
  Event->ignore();
  hide();
}

void TLogWindow::RefreshView()
{
  QStringList Shown;
  Shown.reserve(FLines.size());
  for (const QString& L : FLines)
    Shown << ForDisplay(L);
  // Joining with line feeds gives one block for each entry of FLines, the layout that AddToLog and
  // TrimToLimit count on.
  LogText->setPlainText(Shown.join(u'\n'));
  FViewStale = false;
  LogText->verticalScrollBar()->setValue(LogText->verticalScrollBar()->maximum());
}

// Called only from AddToLog, so a lowered limit takes effect with the next entry, not at once.
void TLogWindow::TrimToLimit()
{
  const int Limit = LineLimit();
  if (Limit <= 0 || FLines.size() <= Limit)
    return;
  // With a limit of 1000 and 1003 lines, Excess is 3. The limit is at least 1 here, so at least
  // one line is left over.
  const qsizetype Excess = FLines.size() - Limit;
  FLines.remove(0, Excess);
  // A stale memo no longer matches FLines line for line, and the coming rebuild uses the trimmed
  // list anyway.
  if (FViewStale)
    return;
  QTextCursor C(LogText->document());
  C.movePosition(QTextCursor::Start);
  // Selects from the start of the memo to the start of the first line to keep, so the removed
  // lines take their line ends with them and no empty block stays at the top.
  C.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(Excess));
  C.removeSelectedText();
}

// ---- Showing and hiding ----

void TLogWindow::FormShow()
{
  if (DockBesideMain)
    PlaceBesideMainWindow();
  // Every show sets the tick back to what the preferences say, so a reveal granted earlier does
  // not outlast hiding the window if passwords are to stay hidden. setChecked does not emit
  // triggered, so no authentication is asked for here.
  MenuItem_RevealUsernamePassword->setChecked(!Preferences.AlwaysHidePassword);
  if (Velkaro) {
    Velkaro->LogWindowVisibilityChanged();
    if (Velkaro->Tray && Velkaro->Tray->MenuItem_OpenLogWindow)
      Velkaro->Tray->MenuItem_OpenLogWindow->setText(QStringLiteral("Close Log Window"));
  }
}

void TLogWindow::FormHide()
{
  if (Velkaro)
    Velkaro->LogWindowVisibilityChanged();
}

void TLogWindow::PlaceBesideMainWindow()
{
  // The main window decides the screen only while it is visible; otherwise the log window's own
  // screen is used, then the primary one. With no screen at all the window stays where it is.
  QScreen* Screen = Velkaro && Velkaro->isVisible() ? Velkaro->screen() : screen();
  if (!Screen)
    Screen = QGuiApplication::primaryScreen();
  if (!Screen)
    return;
  const QRect Area = Screen->availableGeometry();
  if (Velkaro && Velkaro->isVisible()) {
    // Both rectangles include the window frames, and move also places the frame, so the windows do
    // not overlap by a title bar.
    move(LogWindowPlacement(Velkaro->frameGeometry(), frameGeometry(), Area));
    return;
  }
  QRect Centred = frameGeometry();
  Centred.moveCenter(Area.center());
  move(Centred.topLeft());
}

void TLogWindow::btnCloseLogClick()
{
  hide();
  // For a visible window, hide() has already reported the change through FormHide, so
  // LogWindowVisibilityChanged must cope with being called twice for one close.
  if (Velkaro)
    Velkaro->LogWindowVisibilityChanged();
}

void TLogWindow::btnOpenPreferencesClick()
{
  if (Velkaro)
    Velkaro->MenuItem_ShareDefinitionsClick(Velkaro->tsPreferences);
}

void TLogWindow::btnToolsClick()
{
  PopupAtMouse(PopupMenu_Tools);
}

// ---- Clear, search, copy and save ----

void TLogWindow::btnClearLogClick()
{
  ClearLog();
}

void TLogWindow::ClearLog()
{
  FLines.clear();
  // Memo and list are both empty afterwards, so they agree again even if the memo was stale.
  FViewStale = false;
  LogText->clear();
}

int TLogWindow::FindInLog(const QString& Text, int StartPos)
{
  if (Text.isEmpty())
    return 0;
  // The hit is selected in the memo, which therefore has to hold the same lines as the list.
  if (FViewStale)
    RefreshView();
  // The search runs on UTF-8 bytes, while the cursor counts UTF-16 units. In "12:00:00 │ abc" the
  // bar takes three bytes, so abc is found at byte offset 13 and 14 is returned, but only 11 units
  // stand before it and the selection starts at 11. The this-> is needed because the parameter
  // Text hides the method.
  const QByteArray Log = this->Text().toUtf8();
  // Turns the 1-based start into an offset; anything below 1 starts at the beginning.
  const qsizetype From = qMax(StartPos, 1) - 1;
  // Happens when the log has become shorter since the last hit, for instance after ClearLog.
  if (From > Log.size())
    return 0;
  const qsizetype Hit = Log.indexOf(Text.toUtf8(), From);
  if (Hit < 0)
    return 0;
  // The memo shows the log character for character, so the hit's place there is the
  // number of characters before it.
  const int Before = int(QString::fromUtf8(Log.constData(), Hit).size());
  QTextCursor C(LogText->document());
  C.setPosition(Before);
  C.setPosition(Before + int(Text.size()), QTextCursor::KeepAnchor);
  LogText->setTextCursor(C);
  LogText->setFocus();
  return int(Hit) + 1;
}

void TLogWindow::btnSearchClick()
{
  const QString Wanted = edSearch->text();
  // A changed search text starts again from the top of the log.
  if (Wanted != FLastSearchText) {
    FLastSearchPos = 0;
    FLastSearchText = Wanted;
  }
  // Continues one byte after the start of the last hit, so overlapping hits are found too: after a
  // hit at 14 the search goes on from 15. A miss stores 0, so after the beep the next click starts
  // from the top again.
  FLastSearchPos = FindInLog(FLastSearchText, FLastSearchPos + 1);
  if (FLastSearchPos == 0)
    StandardBeep();
}

void TLogWindow::PopupMenu_LogPopup()
{
  MenuItem_CopySelected->setEnabled(LogText->textCursor().hasSelection());
}

void TLogWindow::MenuItem_CopySelectedClick()
{
  const QTextCursor C = LogText->textCursor();
  if (!C.hasSelection())
    return;
  if (FViewStale)
    RefreshView();
  // From the log itself: the memo shows carriage returns as a symbol.
  QGuiApplication::clipboard()->setText(Text().mid(C.selectionStart(), C.selectionEnd() - C.selectionStart()));
}

void TLogWindow::MenuItem_CopyAllClick()
{
  // Taken from FLines, so it is complete even when the memo is stale.
  QGuiApplication::clipboard()->setText(Text());
}

void TLogWindow::MenuItem_SaveLogClick()
{
  // Built at the first save and then kept, so the suggested name is set only once and later saves
  // start from the dialog's last state.
  if (!SaveLogDialog) {
    SaveLogDialog = new QFileDialog(this);
    SaveLogDialog->setObjectName(QStringLiteral("SaveLogDialog"));
    SaveLogDialog->setOption(QFileDialog::DontUseNativeDialog);
    SaveLogDialog->setWindowTitle(QStringLiteral("Save Log text file as"));
    SaveLogDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveLogDialog->setFileMode(QFileDialog::AnyFile);
    SaveLogDialog->selectFile(QStringLiteral("Velkaro log.txt"));
  }
  const QString FileName = RunSaveDialog(SaveLogDialog);
  if (FileName.isEmpty())
    return;
  // QSaveFile writes to a temporary file and puts it in place of the target only on commit, so a
  // failed save leaves an existing file as it was.
  QSaveFile F(FileName);
  bool Written = F.open(QIODevice::WriteOnly | QIODevice::Text);
  // Once opening or a write has failed, Written stays false and the remaining writes are skipped.
  // Each line gets a line feed, the last one included, which Text() does not add.
  for (const QString& L : FLines)
    Written = Written && F.write((L + u'\n').toUtf8()) >= 0;
  if (!Written || !F.commit()) {
    F.cancelWriting();
    ShowSaveError(QStringLiteral("The log could not be saved as \"") + FileName + QStringLiteral("\": ") +
                  F.errorString());
  }
}

// ---- Line limit ----

void TLogWindow::cbLogLen_linesChange()
{
  const bool Limited = cbLogLen_lines->isChecked();
  // A limit of 0 would mean no limit, so ticking the box with 0 in the spin edit starts at 1000.
  // setValue also runs seLogLen_linesChange, as the box is already ticked.
  if (Limited && seLogLen_lines->value() == 0)
    seLogLen_lines->setValue(1000);
  seLogLen_lines->setEnabled(Limited);
  // While the preferences fill the controls, the controls take the stored limit, not
  // the other way round.
  if (!LoadingSettings)
    Preferences.MaxLinesLog = Limited ? seLogLen_lines->value() : 0;
}

void TLogWindow::seLogLen_linesChange()
{
  // With the box unticked the stored 0 has to stay, whatever the spin edit holds.
  if (!LoadingSettings && cbLogLen_lines->isChecked())
    Preferences.MaxLinesLog = seLogLen_lines->value();
}

// ---- Tools menu ----

void TLogWindow::MenuItem_ListPreferencesClick()
{
  QString T;
  PreferencesAsText(T);
  AddToLog(T, true);
}

void TLogWindow::MenuItem_ListShares(QObject* Sender)
{
  const bool Reveal = MenuItem_RevealUsernamePassword->isChecked();
  QString T;
  if (Sender == MenuItem_ListSelected) {
    // Without a main window the index is -1. An index the list does not accept ends the call
    // without a log entry.
    const qint32 Index = Velkaro ? Velkaro->SelectedNodeIndex() : -1;
    if (!ShareList().IsValidIndex(Index))
      return;
    ShareAsText(T, Reveal, ShareList().Share(Index));
  } else if (Sender == MenuItem_ListMountedShares) {
    // The three list items differ only in the last two flags; Reveal follows the tick of the menu
    // item.
    ListSharesAsText(T, Reveal, true, true);
  } else if (Sender == MenuItem_ListEnabledShares) {
    ListSharesAsText(T, Reveal, true, false);
  } else if (Sender == MenuItem_ListAllShares) {
    ListSharesAsText(T, Reveal, false, false);
  } else {
    return;
  }
  AddToLog(T, true);
}

void TLogWindow::MenuItem_ListShareDefaultsClick()
{
  QString T;
  // The defaults are listed with the reveal flag off, whatever the tick says.
  ShareAsText(T, false, ShareTemplate);
  AddToLog(T, true);
}

QString TLogWindow::TerminalCommandOf(QObject* Sender) const
{
  for (QAction* A : {MenuItem_TermMount, MenuItem_TermMountFiltered, MenuItem_TermLS1, MenuItem_TermLSAL})
    if (Sender == A)
      return A->data().toString();
  return QString();
}

void TLogWindow::MenuItem_TerminalCommand(QObject* Sender)
{
  // The command goes to sh -c, which is what resolves the quotes round the folder. The handler
  // continues only when Run has returned its result.
  const QString Command = TerminalCommandOf(Sender);
  if (Command.isEmpty())
    return;
  // Whatever the command printed is shown, whether it succeeded or not.
  const ProcessResult R = Processes().Run(QStringLiteral("sh"), {QStringLiteral("-c"), Command}, 30000);
  AddToLog(QStringLiteral("TERMINAL:\n\n") + R.Output, true);
}

void TLogWindow::MenuItem_ForceStatusUpdateClick()
{
  if (Velkaro)
    Velkaro->ForceStatusUpdate();
}

void TLogWindow::MenuItem_ForceAliasSearchClick()
{
  if (Velkaro)
    Velkaro->RequestAliasLookup(-1);
}

void TLogWindow::MenuItem_LoadPreferencesClick()
{
  if (Velkaro)
    Velkaro->LoadSettings(QString());
}

void TLogWindow::MenuItem_SavePreferencesClick()
{
  if (Velkaro)
    Velkaro->SaveSettings();
}

void TLogWindow::MenuItem_RevealUsernamePasswordClick()
{
  // Because of OnTick this is the state before the click. Hiding needs no permission; revealing
  // needs a successful AdminAuthenticate, so without a main window the item stays unticked.
  if (MenuItem_RevealUsernamePassword->isChecked())
    MenuItem_RevealUsernamePassword->setChecked(false);
  else if (Velkaro && Velkaro->AdminAuthenticate())
    MenuItem_RevealUsernamePassword->setChecked(true);
  // Logs the resulting state, so a refused request is recorded as HIDDEN.
  AddToLog(QStringLiteral("Password visibility Log Window: ") +
               (MenuItem_RevealUsernamePassword->isChecked() ? QStringLiteral("VISIBLE") : QStringLiteral("HIDDEN")),
           true);
  // The authorization dialog may have taken the focus.
  activateWindow();
  raise();
}

void TLogWindow::MenuItem_RawStatusDumpsClick()
{
  // OnTick has undone Qt's own toggle, so the handler makes the change itself before passing the
  // new state on.
  MenuItem_RawStatusDumps->setChecked(!MenuItem_RawStatusDumps->isChecked());
  if (Velkaro)
    Velkaro->SetRawStatusDumps(MenuItem_RawStatusDumps->isChecked());
}

void TLogWindow::MenuItem_LeaveLogOpenClick()
{
  MenuItem_LeaveLogOpen->setChecked(!MenuItem_LeaveLogOpen->isChecked());
  cbAutoCloseWindowChange();
}

void TLogWindow::cbAutoCloseWindowChange()
{
  // The preference is the opposite of the tick: leaving the log open means no automatic closing.
  Preferences.AutoCloseLogWindow = !MenuItem_LeaveLogOpen->isChecked();
}

void TLogWindow::MenuItem_QuitClick()
{
  if (Velkaro)
    Velkaro->QuitApplication(MenuItem_Quit);
}
