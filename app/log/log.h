#pragma once
// The log window: the program's one log, shown on request, with search, copy, save
// and a Tools menu of diagnostics.

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/vlk_LogSink.h"

namespace Ui {
class TLogWindow;
}
class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class TLogWindow : public QWidget, public TLogSink
{
  Q_OBJECT
public:
  explicit TLogWindow(QWidget* Parent = nullptr);
  ~TLogWindow() override;

  // Appends one entry: the local time "hh:nn:ss", " │ ", then Text with its line
  // feeds continued under the bar; an empty line first when BlankLineBefore is set.
  // Then trims the oldest lines down to the limit.
  void AddToLog(const QString& Text, bool BlankLineBefore) override;

  // The log's lines as they stand. Lines split at line feeds only; carriage
  // returns stay inside their line.
  const QStringList& Lines() const { return FLines; }
  QString Text() const { return FLines.join(u'\n'); }

  // The line limit in force: 0 when there is none.
  int LineLimit() const;

  // The entry as AddToLog builds it, for a given time text.
  static QString FormatEntry(const QString& TimeText, const QString& Text, bool BlankLineBefore);

  // Case-sensitive search of the whole log for Text from the 1-based byte position
  // StartPos (bytes of the log's UTF-8 text). Returns the 1-based byte position of the
  // hit, or 0; a hit is selected in the memo, which gets the focus.
  int FindInLog(const QString& Text, int StartPos);
  // Empties the log and the memo.
  void ClearLog();
  // The memo's colours: Background, with a text and selection colour readable on it.
  void SetBackgroundColor(const QColor& Background);

  // ---- Handlers ----
  void FormCreate();
  void FormShow();
  void FormHide();
  void btnClearLogClick();
  void btnToolsClick();
  void btnOpenPreferencesClick();
  void btnSearchClick();
  void btnCloseLogClick();
  void cbLogLen_linesChange();
  void seLogLen_linesChange();
  void PopupMenu_LogPopup();
  void MenuItem_CopySelectedClick();
  void MenuItem_CopyAllClick();
  void MenuItem_ListPreferencesClick();
  // Sender: one of MenuItem_ListSelected, MenuItem_ListMountedShares,
  // MenuItem_ListEnabledShares, MenuItem_ListAllShares.
  void MenuItem_ListShares(QObject* Sender);
  void MenuItem_ListShareDefaultsClick();
  // Sender: one of the four terminal items; any other sender does nothing.
  void MenuItem_TerminalCommand(QObject* Sender);
  void MenuItem_ForceStatusUpdateClick();
  void MenuItem_ForceAliasSearchClick();
  void MenuItem_LoadPreferencesClick();
  void MenuItem_SavePreferencesClick();
  void MenuItem_RevealUsernamePasswordClick();
  void MenuItem_RawStatusDumpsClick();
  void MenuItem_LeaveLogOpenClick();
  void cbAutoCloseWindowChange();
  void MenuItem_SaveLogClick();
  void MenuItem_QuitClick();

  // The shell command that a terminal item runs; empty for any other sender.
  QString TerminalCommandOf(QObject* Sender) const;

  // ---- Ports (tests answer them) ----
  // Runs the save dialog: the chosen file, empty when cancelled.
  std::function<QString(QFileDialog* Dialog)> RunSaveDialog;
  // Tells the user that the log could not be written.
  std::function<void(const QString& Message)> ShowSaveError;
  // Pops Menu up at the mouse.
  std::function<void(QMenu* Menu)> PopupAtMouse;

  // ---- Controls of the form ----
  QPlainTextEdit* LogText;
  QPushButton* btnClearLog;
  QPushButton* btnTools;
  QPushButton* btnOpenPreferences;
  QLineEdit* edSearch;
  QPushButton* btnSearch;
  QCheckBox* cbLogLen_lines;
  QSpinBox* seLogLen_lines;
  QLabel* lblLogLen_lines;
  QPushButton* btnCloseLog;
  QFileDialog* SaveLogDialog = nullptr;

  QMenu* PopupMenu_Log;
  QAction* MenuItem_CopySelected;
  QAction* MenuItem_CopyAll;
  QAction* MenuItem_FindNext;

  QMenu* PopupMenu_Tools;
  QAction* MenuItem_ListPreferences;
  QMenu* MenuItem_ListSomeShares;
  QAction* MenuItem_ListSelected;
  QAction* MenuItem_ListMountedShares;
  QAction* MenuItem_ListEnabledShares;
  QAction* MenuItem_ListAllShares;
  QAction* MenuItem_ListShareDefaults;
  QMenu* MenuItem_TerminalTools;
  QAction* MenuItem_TermMount;
  QAction* MenuItem_TermMountFiltered;
  QAction* MenuItem_TermLS1;
  QAction* MenuItem_TermLSAL;
  QAction* MenuItem_ForceStatusUpdate;
  QAction* MenuItem_ForceAliasSearch;
  QMenu* MenuItem2_ToolsGroup;
  QAction* MenuItem_LoadPreferences;
  QAction* MenuItem_SavePreferences;
  // Tick items of the Tools menu that other windows read or set.
  QAction* MenuItem_RawStatusDumps;
  QAction* MenuItem_RevealUsernamePassword;
  QAction* MenuItem_LeaveLogOpen;
  QAction* MenuItem_SaveLog;
  QAction* MenuItem_Quit;

  // Placed beside the main window on every show.
  bool DockBesideMain = false;

protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void BuildMenus();
  void ConnectHandlers();
  void PlaceBesideMainWindow();
  void TrimToLimit();
  // Brings the memo up to the log's lines. While the window is hidden the memo is
  // left alone: laying out text nobody sees was most of the cost of logging.
  void RefreshView();
  bool FViewStale = false;
  std::unique_ptr<Ui::TLogWindow> FUi;
  QStringList FLines;
  QColor FMemoBackground;
  QString FLastSearchText;
  int FLastSearchPos = 0;
};

// Where the log window goes when it is shown: Main is the main window's frame, Log
// the log window's frame, Area the screen's work area. Returns Log's new top-left, or
// Log's own when no side has room (the gap below included).
QPoint LogWindowPlacement(const QRect& Main, const QRect& Log, const QRect& Area);

// The program's one log window; exists for the whole run once created.
extern TLogWindow* LogWindow;
